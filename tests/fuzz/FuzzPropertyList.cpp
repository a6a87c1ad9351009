// Feeds arbitrary bytes to the property-list reader. What it accepts must be no deeper
// than the reader's limit, must survive being written in the format it was read in and
// read again, and must answer every question. The seeds hold files at the limit and one
// level over it, in both formats, and binary files whose objects are shared or circular,
// so that mutations probe the depth walk on either side.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PropertyList.h"

using platform::PlistFormat;
using platform::PropertyList;

namespace {

// The deepest nesting of arrays and dictionaries in `root`, the root counting one; walked
// with a list of its own, never by recursion.
size_t depthOf(const PropertyList& root) {
    size_t deepest = 0;
    std::vector<std::pair<PropertyList, size_t>> pending{{root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = std::move(pending.back());
        pending.pop_back();
        if (value.isArray()) {
            for (size_t i = 0; i < value.size(); ++i) {
                pending.emplace_back(*value.at(i), depth + 1);
            }
        } else if (value.isDictionary()) {
            for (const std::string& key : value.keys()) {
                pending.emplace_back(*value.get(key), depth + 1);
            }
        } else {
            continue;
        }
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PlistFormat format = PlistFormat::Xml;
    const std::optional<PropertyList> root = PropertyList::parse(bytes, &format);
    if (!root) {
        return 0;
    }
    if (depthOf(*root) > PropertyList::kMaxDepth) {
        abort();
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
