// UTF-8 checks and encoding shared by the readers of text that comes from files.
#pragma once

#include <string>
#include <string_view>

namespace platform::utf8 {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValid(std::string_view text);
// Appends the encoding of a code point (at most U+10FFFF, not a surrogate).
void append(std::string& out, char32_t codePoint);

}  // namespace platform::utf8
