#include <cstdio>
#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Services.h"

namespace platform {

namespace {

// Whether a byte may start what the log writes escaped: a control, DEL, or the lead byte
// of U+0080 to U+009F.
bool mayNeedEscape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f || byte == 0xc2;
}

}  // namespace

std::string escapedForLog(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t plainFrom = 0;  // the start of the run of bytes copied as they are
    for (size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (!mayNeedEscape(byte)) {
            continue;
        }
        const bool c1Control = byte == 0xc2 && i + 1 < value.size() &&
                               static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
                               static_cast<unsigned char>(value[i + 1]) <= 0x9f;
        if (byte == 0xc2 && !c1Control) {
            continue;
        }
        out.append(value, plainFrom, i - plainFrom);
        char escape[8];
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (c1Control) {
            // U+0080 to U+009F in UTF-8: terminals take some of them (CSI) as controls.
            std::snprintf(escape, sizeof escape, "\\u00%02x", static_cast<unsigned char>(value[++i]));
            out += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        }
        plainFrom = i + 1;
    }
    out.append(value, plainFrom, value.size() - plainFrom);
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
