// UTF-8 checks, encoding and escape digits shared by the readers of text that comes from files.
#pragma once

#include <string>
#include <string_view>

namespace platform::utf8 {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValid(std::string_view text);
// Appends the encoding of a code point (at most U+10FFFF, not a surrogate).
void append(std::string& out, char32_t codePoint);

// The value of a hexadecimal digit as escapes write it, or -1.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace platform::utf8
