// Feeds arbitrary bytes to the property-list reader. What it accepts must survive being
// written in the format it was read in and read again, and must answer every question.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/PropertyList.h"

using platform::PlistFormat;
using platform::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PlistFormat format = PlistFormat::Xml;
    const std::optional<PropertyList> root = PropertyList::parse(bytes, &format);
    if (!root) {
        return 0;
    }
    const std::optional<PropertyList> again = PropertyList::parse(root->serialize(format));
    if (!again || *again != *root) {
        abort();
    }
    if (!root->isDictionary()) {
        return 0;
    }
    for (const std::string& key : root->keys()) {
        const std::optional<PropertyList> value = root->get(key);
        if (!value) {
            abort();
        }
        const std::optional<std::vector<std::string>> strings = value->stringArray();
        if (strings && strings->size() != value->size()) {
            abort();
        }
        for (size_t i = 0; i < value->size() && value->isArray(); ++i) {
            if (!value->at(i)) {
                abort();
            }
        }
        (void)value->stringValue();
    }
    (void)root->serialize(format == PlistFormat::Xml ? PlistFormat::Binary : PlistFormat::Xml);
    return 0;
}
