// Percent escapes ("%20") in URL text, decoded as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text with each "%XY" replaced by the byte it names. Absent when a "%" is not
// followed by two hexadecimal digits, or when the result is not valid UTF-8 (stray
// continuation bytes, overlong forms, surrogates, code points above U+10FFFF).
std::optional<std::string> replacingPercentEscapes(std::string_view text);

}  // namespace platform
