/*
 * Copies the format once from left to right, taking the next value at each placeholder; a
 * placeholder left without a value vanishes, and surplus values are ignored.
 */
#include "platform/Format.h"

namespace platform {

std::string format(std::string_view fmt, std::initializer_list<std::string_view> values) {
    return format(fmt, std::span<const std::string_view>(values.begin(), values.size()));
}

std::string format(std::string_view fmt, std::span<const std::string_view> values) {
    std::string out;
    out.reserve(fmt.size() + 32);
    auto next = values.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        // A "%" that ends the format or precedes another character is copied as it stands: "5% of
        // %s" with "x" gives "5% of x".
        if (c == '%' && i + 1 < fmt.size()) {
            const char conversion = fmt[i + 1];
            if (conversion == '@' || conversion == 's') {
                if (next != values.end()) {
                    out.append(*next);
                    ++next;
                }
                ++i;
                continue;
            }
            if (conversion == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace platform
