#include <cstdio>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Services.h"

namespace platform {

std::string escapedForLog(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        char escape[8];
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else if (byte == 0xc2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(value[i + 1]) <= 0x9f) {
            // U+0080 to U+009F in UTF-8: terminals take some of them (CSI) as controls.
            std::snprintf(escape, sizeof escape, "\\u00%02x", static_cast<unsigned char>(value[++i]));
            out += escape;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

void log(std::string_view fmt, std::initializer_list<std::string_view> values) {
    std::vector<std::string> escaped;
    escaped.reserve(values.size());
    for (const std::string_view value : values) {
        escaped.push_back(escapedForLog(value));
    }
    std::vector<std::string_view> views(escaped.begin(), escaped.end());
    // Handed to the sink as made, without the copy that log(message) takes of a view.
    services()->logSink(format(fmt, std::span<const std::string_view>(views)));
}

}  // namespace platform
