// Feeds arbitrary bytes to the strings-table reader. Whatever it accepts must come out
// as well-formed UTF-8, whatever the encoding it came in.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/StringsTable.h"

namespace {

// Strict check: overlong forms, surrogates, values above 0x10FFFF and cut-off sequences all fail.
// Empty text passes.
bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot lead: a continuation byte, or 0xC0 and 0xC1, which
        // could only begin overlong forms.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || text.size() - i < length) {
            return false;
        }
        // The mask keeps the lead's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // Smallest value per length; E0 80 80 decodes to 0, below 0x800, and fails as overlong.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<platform::StringsTable> table =
        platform::parseStringsTable(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!table) {
        return 0;
    }
    for (const auto& [key, value] : *table) {
        if (!isUtf8(key) || !isUtf8(value)) {
            abort();
        }
    }
    return 0;
}
