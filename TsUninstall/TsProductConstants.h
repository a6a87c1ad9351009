// Build-time constants that name the product.
#pragma once

constexpr const char* kLongProductName = "Orvane Tessarin 2019 for Mac";
constexpr const char* kShortProductName = "Tessarin 2019";
// The bare product name: it recognises the running product and appears in log lines.
constexpr const char* kProductWord = "Tessarin";
