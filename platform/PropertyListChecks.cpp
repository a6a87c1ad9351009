#include "platform/PropertyListChecks.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/PropertyList.h"
#include "platform/Utf8.h"

namespace platform::plistcheck {
namespace {

// Deeper documents are refused before libplist sees them: its parser, copier and
// serializers recurse, and no property list of ours comes near this.
constexpr size_t kMaxDepth = PropertyList::kMaxDepth;
// An XML document's elements go two deeper than its values: the <plist> around the root,
// and a leaf value (<string>, <integer>, ...) inside the deepest array or dictionary.
constexpr size_t kMaxXmlElementDepth = kMaxDepth + 2;

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    }
    return value;
}

std::string takeString(char* text) {
    std::string result = text != nullptr ? text : "";
    free(text);
    return result;
}

bool isText(const char* text, uint64_t length) {
    const std::string_view view(text != nullptr ? text : "", text != nullptr ? length : 0);
    return view.find('\0') == std::string_view::npos && utf8::isValid(view);
}

// Whether `c` ends an element's name: space, '>' or '/'. One look-up per character of
// the names, which make up much of a document.
bool endsName(char c) {
    static constexpr auto kEnds = [] {
        std::array<bool, 256> ends{};
        for (const unsigned char end : {' ', '\t', '\r', '\n', '>', '/'}) {
            ends[end] = true;
        }
        return ends;
    }();
    return kEnds[static_cast<unsigned char>(c)];
}

bool isContainerElement(std::string_view name) {
    return name == "array" || name == "dict";
}

// Where a binary property list keeps its objects, from its trailer: `count` objects whose
// places are `offsetSize`-byte numbers from `table` on, each object naming others by
// `refSize`-byte numbers, the root being object `top`.
struct BinaryLayout {
    size_t offsetSize = 0;
    size_t refSize = 0;
    uint64_t count = 0;
    uint64_t top = 0;
    uint64_t table = 0;
};

constexpr size_t kBinaryHeader = 8;
constexpr size_t kBinaryTrailer = 32;

// Absent for a trailer whose offset table does not lie between the header and itself.
std::optional<BinaryLayout> binaryLayout(std::string_view bytes) {
    if (bytes.size() < kBinaryHeader + kBinaryTrailer) {
        return std::nullopt;
    }
    const size_t trailer = bytes.size() - kBinaryTrailer;
    BinaryLayout layout;
    layout.offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    layout.refSize = static_cast<unsigned char>(bytes[trailer + 7]);
    layout.count = bigEndian(bytes, trailer + 8, 8);
    layout.top = bigEndian(bytes, trailer + 16, 8);
    layout.table = bigEndian(bytes, trailer + 24, 8);
    if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.table < kBinaryHeader ||
        layout.table > trailer || layout.count > (trailer - layout.table) / layout.offsetSize) {
        return std::nullopt;
    }
    return layout;
}

// The place of object `index`; absent when it lies outside the objects' part of the file.
std::optional<uint64_t> objectOffset(std::string_view bytes, const BinaryLayout& layout, uint64_t index) {
    const uint64_t at =
        bigEndian(bytes, static_cast<size_t>(layout.table + index * layout.offsetSize), layout.offsetSize);
    if (at < kBinaryHeader || at >= layout.table) {
        return std::nullopt;
    }
    return at;
}

// The length in an object's marker, and where the object's content starts: a low nibble of
// 0xF means the length follows as an integer object of 1, 2, 4 or 8 bytes. Absent when
// that integer does not fit before the offset table.
std::optional<std::pair<uint64_t, uint64_t>> lengthAndStart(std::string_view bytes, uint64_t table,
                                                            uint64_t at) {
    const auto marker = static_cast<unsigned char>(bytes[at]);
    uint64_t length = marker & 0x0F;
    uint64_t start = at + 1;
    if (length == 0x0F) {
        if (start >= table || (static_cast<unsigned char>(bytes[start]) >> 4) != 0x1) {
            return std::nullopt;
        }
        const size_t width = size_t{1} << (static_cast<unsigned char>(bytes[start]) & 0x0F);
        if (width > 8 || width >= table - start) {
            return std::nullopt;
        }
        length = bigEndian(bytes, static_cast<size_t>(start + 1), width);
        start += 1 + width;
    }
    return std::pair{length, start};
}

}  // namespace

// libplist 2.2's XML reader takes a document that stops after an inner element, or one
// followed by a second document, as a whole one. This checks the shape it lets through:
// markup closed, elements balanced, one root element, only space and comments around it.
bool isWholeXmlDocument(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    std::vector<std::string_view> open;
    size_t openContainers = 0;
    bool sawRoot = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            if (open.empty()) {
                if (!isXmlSpace(text[i])) {
                    return false;
                }
                ++i;
                continue;
            }
            // Text inside an element: nothing in it matters up to the next markup.
            const size_t markup = text.find('<', i);
            i = markup == std::string_view::npos ? text.size() : markup;
            continue;
        }
        auto skipPast = [&](std::string_view terminator) {
            const size_t end = text.find(terminator, i);
            if (end == std::string_view::npos) {
                return false;
            }
            i = end + terminator.size();
            return true;
        };
        // Most markup is an element's tag; the rest starts "<?" or "<!".
        const char second = i + 1 < text.size() ? text[i + 1] : '\0';
        if (second == '?') {
            if (!skipPast("?>")) {
                return false;
            }
        } else if (second == '!' && startsWith(text, i, "<!--")) {
            if (!skipPast("-->")) {
                return false;
            }
        } else if (second == '!' && startsWith(text, i, "<![CDATA[")) {
            if (open.empty() || !skipPast("]]>")) {
                return false;
            }
        } else if (second == '!') {
            // A document type declaration, possibly with an internal subset in brackets.
            if (sawRoot || !open.empty()) {
                return false;
            }
            int brackets = 0;
            char quote = 0;
            for (++i; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            if (i >= text.size()) {
                return false;
            }
            ++i;
        } else {
            const bool closing = startsWith(text, i, "</");
            const size_t nameStart = i + (closing ? 2 : 1);
            size_t j = nameStart;
            while (j < text.size() && !endsName(text[j])) {
                ++j;
            }
            const std::string_view name = text.substr(nameStart, j - nameStart);
            if (name.empty()) {
                return false;
            }
            char quote = 0;
            while (j < text.size() && (quote != 0 || text[j] != '>')) {
                if (quote != 0) {
                    quote = text[j] == quote ? 0 : quote;
                } else if (text[j] == '"' || text[j] == '\'') {
                    quote = text[j];
                }
                ++j;
            }
            if (j >= text.size()) {
                return false;
            }
            const bool selfClosing = text[j - 1] == '/' && j - 1 >= nameStart + name.size();
            i = j + 1;
            if (closing) {
                if (open.empty() || open.back() != name) {
                    return false;
                }
                openContainers -= isContainerElement(name) ? 1 : 0;
                open.pop_back();
            } else {
                if (open.empty()) {
                    if (sawRoot) {
                        return false;
                    }
                    sawRoot = true;
                }
                const bool container = isContainerElement(name);
                if (open.size() >= kMaxXmlElementDepth || (container && openContainers >= kMaxDepth)) {
                    return false;
                }
                if (!selfClosing) {
                    openContainers += container ? 1 : 0;
                    open.push_back(name);
                }
            }
        }
    }
    return sawRoot && open.empty();
}

// libplist 2.2 keeps a string's length beside its text but asserts, when a key is read
// back, that the text holds no NUL; a binary file can hold one. So every string object
// in the file's offset table is looked at before libplist reads it: false for a NUL in
// one, or for a table that points outside the file.
bool binaryStringsHoldNoNul(std::string_view bytes) {
    const std::optional<BinaryLayout> layout = binaryLayout(bytes);
    if (!layout) {
        return false;
    }
    const uint64_t table = layout->table;
    for (uint64_t i = 0; i < layout->count; ++i) {
        const std::optional<uint64_t> at = objectOffset(bytes, *layout, i);
        if (!at) {
            return false;
        }
        const unsigned kind = static_cast<unsigned char>(bytes[*at]) >> 4;
        if (kind != 0x5 && kind != 0x6) {
            continue;
        }
        const auto content = lengthAndStart(bytes, table, *at);
        if (!content) {
            return false;
        }
        const auto [length, start] = *content;
        const uint64_t unit = kind == 0x6 ? 2 : 1;
        if (length > (table - start) / unit) {
            return false;
        }
        for (uint64_t k = 0; k < length; ++k) {
            const size_t pos = static_cast<size_t>(start + k * unit);
            if (bytes[pos] == '\0' && (unit == 1 || bytes[pos + 1] == '\0')) {
                return false;
            }
        }
    }
    return true;
}

// libplist 2.2 reads a binary file by recursing into each array, set and dictionary, and
// makes a value of its own for each reference, so that objects shared along the way are
// copied as often as they are named. This walks the same references, without recursion,
// each object once: false for a tree deeper than kMaxDepth, a reference to an object that
// is not there or back to one on the way to it (a circle), or a tree of more values than
// the file has bytes (a tree whose values are each named once needs at least one byte per
// value; more can only come from sharing, which grows with the power of the depth).
bool binaryTreeIsBounded(std::string_view bytes) {
    const std::optional<BinaryLayout> layout = binaryLayout(bytes);
    if (!layout || layout->refSize < 1 || layout->refSize > 8 || layout->top >= layout->count) {
        return false;
    }
    const uint64_t table = layout->table;
    const uint64_t maxValues = bytes.size();
    // For each object walked: the depth of its tree and the number of its values (none yet
    // for one not walked); a container still being walked is on the way.
    constexpr uint32_t kOnTheWay = UINT32_MAX;
    std::vector<uint32_t> depthOf(static_cast<size_t>(layout->count), 0);
    std::vector<uint64_t> valuesOf(static_cast<size_t>(layout->count), 0);

    // A container on the way down: where its references are, how many it has and has
    // been through, and the deepest tree and number of values of those seen.
    struct Frame {
        uint64_t object;
        uint64_t refsAt;
        uint64_t refCount;
        uint64_t next = 0;
        uint32_t deepest = 0;
        uint64_t values = 1;
    };
    std::vector<Frame> path;
    // Opens `object`: a leaf is done at once (depth 0, one value); a container goes on the
    // path. False for what libplist could not read as we count it.
    auto open = [&](uint64_t object) {
        const std::optional<uint64_t> at = objectOffset(bytes, *layout, object);
        if (!at) {
            return false;
        }
        const unsigned kind = static_cast<unsigned char>(bytes[*at]) >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) {
            depthOf[object] = 0;
            valuesOf[object] = 1;
            return true;
        }
        if (path.size() >= kMaxDepth) {
            return false;
        }
        const auto content = lengthAndStart(bytes, table, *at);
        if (!content) {
            return false;
        }
        const auto [length, start] = *content;
        // A dictionary names its keys, then its values.
        const uint64_t perEntry = kind == 0xD ? 2 : 1;
        if (length > (table - start) / layout->refSize / perEntry) {
            return false;
        }
        depthOf[object] = kOnTheWay;
        path.push_back(Frame{object, start, length * perEntry});
        return true;
    };

    if (!open(layout->top)) {
        return false;
    }
    uint32_t rootDepth = depthOf[layout->top];
    uint64_t rootValues = valuesOf[layout->top];
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next < frame.refCount) {
            const uint64_t child = bigEndian(
                bytes, static_cast<size_t>(frame.refsAt + frame.next * layout->refSize), layout->refSize);
            ++frame.next;
            if (child >= layout->count || depthOf[child] == kOnTheWay) {
                return false;
            }
            if (valuesOf[child] == 0) {
                if (!open(child)) {
                    return false;
                }
                if (depthOf[child] == kOnTheWay) {
                    continue;  // walked next
                }
            }
            frame.deepest = std::max(frame.deepest, depthOf[child]);
            frame.values += valuesOf[child];
            if (frame.values > maxValues) {
                return false;
            }
            continue;
        }
        const Frame done = frame;
        path.pop_back();
        depthOf[done.object] = done.deepest + 1;
        valuesOf[done.object] = done.values;
        if (!path.empty()) {
            Frame& parent = path.back();
            parent.deepest = std::max(parent.deepest, depthOf[done.object]);
            parent.values += done.values;
            if (parent.values > maxValues) {
                return false;
            }
        } else {
            rootDepth = depthOf[done.object];
            rootValues = done.values;
        }
    }
    return rootDepth <= kMaxDepth && rootValues <= maxValues;
}

// Entries in iteration order; the first of repeated keys (which a binary file can hold) wins.
std::vector<std::pair<std::string, plist_t>> dictEntries(plist_t dict) {
    std::vector<std::pair<std::string, plist_t>> entries;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (it == nullptr) {
        return entries;
    }
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (value == nullptr) {
            free(key);
            break;
        }
        entries.emplace_back(takeString(key), value);
    }
    free(it);
    return entries;
}

// One walk over the parsed tree does both: what libplist 2.2 lets through but cannot give
// back (strings that are not UTF-8, which its binary writer cuts at the first bad byte, or
// that hold a NUL, where its strings end; a <key> outside a dictionary, which it reads as a
// value of its own), and the item index of every array. Keys are looked at through the
// dictionary's iterator, one at a time, without a list of them.
bool holdsOnlyValuesIndexingArrays(plist_t root) {
    std::vector<plist_t> pending{root};
    while (!pending.empty()) {
        plist_t n = pending.back();
        pending.pop_back();
        switch (plist_get_node_type(n)) {
            case PLIST_KEY:
            case PLIST_NONE:
                return false;
            case PLIST_STRING: {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(n, &length);
                if (!isText(text, length)) {
                    return false;
                }
                break;
            }
            case PLIST_ARRAY: {
                // One item added and taken away again leaves an array as it was, indexed.
                const uint32_t count = plist_array_get_size(n);
                if (count > 0) {
                    plist_array_append_item(n, plist_new_bool(0));
                    plist_array_remove_item(n, count);
                }
                for (uint32_t i = 0; i < count; ++i) {
                    pending.push_back(plist_array_get_item(n, i));
                }
                break;
            }
            case PLIST_DICT: {
                plist_dict_iter it = nullptr;
                plist_dict_new_iter(n, &it);
                if (it == nullptr) {
                    return false;
                }
                bool text = true;
                for (;;) {
                    char* key = nullptr;
                    plist_t value = nullptr;
                    plist_dict_next_item(n, it, &key, &value);
                    if (value == nullptr) {
                        free(key);
                        break;
                    }
                    text = isText(key, key != nullptr ? std::strlen(key) : 0);
                    free(key);
                    if (!text) {
                        break;
                    }
                    pending.push_back(value);
                }
                free(it);
                if (!text) {
                    return false;
                }
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace platform::plistcheck
