// Build-time constants that name the product.
#pragma once

constexpr const char* kLongProductName = "Orvane Tessarin 2019 for Mac";
constexpr const char* kShortProductName = "Tessarin 2019";
// The uninstaller's own name: the administrator prompt says who asks with it.
constexpr const char* kUninstallerName = "Tessarin 2019 Uninstaller";
// The bare product name: it recognises the running product and appears in log lines.
constexpr const char* kProductWord = "Tessarin";
