#include "platform/TextSearch.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Utf8.h"

namespace platform {
namespace {

// A UTF-8 character set independent of the user's locale, so that the comparison does
// not change with LANG; plain ASCII folding where the C library has none.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t fold(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    }
    const locale_t locale = utf8Locale();
    return locale != static_cast<locale_t>(nullptr)
               ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale))
               : c;
}

// Code points of the UTF-8 sequences; a byte that starts no valid sequence stands for
// itself above the Unicode range, so that it only ever equals the same byte.
std::vector<char32_t> foldedCodePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length > 1 && (i + length > text.size() || !utf8::isValid(text.substr(i, length)))) {
            out.push_back(0x110000 + lead);
            ++i;
            continue;
        }
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1F)
                     : length == 3 ? (lead & 0x0F)
                                   : (lead & 0x07);
        for (size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        }
        out.push_back(fold(c));
        i += length;
    }
    return out;
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return false;
    }
    // Plain ASCII on both sides, as a path and a URL mostly are, folds byte by byte. A
    // character beyond ASCII may fold to an ASCII one (the Kelvin sign to "k"), so any
    // other text takes the full way.
    const auto isAscii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (isAscii(text) && isAscii(part)) {
        const auto same = [](char a, char b) {
            return fold(static_cast<unsigned char>(a)) == fold(static_cast<unsigned char>(b));
        };
        return std::search(text.begin(), text.end(), part.begin(), part.end(), same) != text.end();
    }
    const std::vector<char32_t> haystack = foldedCodePoints(text);
    const std::vector<char32_t> needle = foldedCodePoints(part);
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace platform
