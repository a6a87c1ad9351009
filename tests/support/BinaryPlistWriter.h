// Property lists that no writer of ours would make, for the tests of what the reader
// refuses: a binary file written object by object (a container names its members by their
// places in the object table, so any depth is a loop, never a recursion, and an object may
// be named twice or by itself), and a dictionary with one branch nested to a given depth in
// either format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PropertyList.h"

namespace testsupport {

class BinaryPlistWriter {
public:
    // Each returns the new object's place in the table.
    size_t string(std::string_view ascii);
    size_t boolean(bool value);
    size_t array(std::vector<size_t> members);
    size_t dictionary(std::vector<std::pair<size_t, size_t>> entries);  // key object, value object
    // A value of strings, Booleans, arrays and dictionaries, written object by object.
    size_t value(const platform::PropertyList& value);
    // `count` arrays, each holding the next; the innermost holds `innermost`, or nothing.
    // Returns the outermost.
    size_t nestedArrays(size_t count, std::optional<size_t> innermost = std::nullopt);

    // Makes the array at `array` hold `members` in place of what it held (an array may so
    // be made to hold itself, or one that holds it).
    void setMembers(size_t array, std::vector<size_t> members);
    void addEntry(size_t dictionary, size_t key, size_t value);

    // The file, with `root` as its top object.
    std::string bytes(size_t root) const;

private:
    struct Object {
        unsigned char marker;                            // the kind, in the high nibble
        std::string content;                             // a string's text
        std::vector<size_t> members;                     // an array's
        std::vector<std::pair<size_t, size_t>> entries;  // a dictionary's
    };
    size_t add(Object object);
    std::vector<Object> m_objects;
};

// `dictionary` with one more entry, "deep": arrays nested so that the whole file is
// `depth` deep (the root counting one; at least 2), in `format`. The XML form is written around the
// value type's own text, so that no recursion of libplist ever sees the deep branch.
std::string withDeepBranch(const platform::PropertyList& dictionary, size_t depth,
                           platform::PlistFormat format);

}  // namespace testsupport
