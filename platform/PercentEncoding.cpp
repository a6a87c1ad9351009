/*
 * Decodes in one pass and gives up at the first malformed escape, so no partly decoded text is
 * returned.
 */
#include "platform/PercentEncoding.h"

#include <cstdint>

#include "platform/Utf8.h"

namespace platform {
std::optional<std::string> replacingPercentEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (text.size() - i < 3) {
            return std::nullopt;
        }
        const int high = utf8::hexDigitValue(text[i + 1]);
        const int low = utf8::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "%2F" gives 2 * 16 + 15 = 47, a "/".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes, as in "%C3%A9".
    if (!utf8::isValid(out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace platform
