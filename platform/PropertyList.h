// An owned property-list value (any type: dictionary, array, string, number, ...), read
// from and written to XML or binary property-list files. Copies are deep; a View looks at
// a value inside one without copying it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PlistFormat { Xml, Binary };

class PropertyList {
public:
    enum class Type { None, Boolean, Integer, Real, String, Array, Dictionary, Date, Data, Uid };

    // The deepest nesting of arrays and dictionaries that parse() takes, the root counting
    // one: the reader, the copier and the writers of libplist recurse once for each level,
    // so a deeper file is refused, in either format, before it is parsed.
    static constexpr size_t kMaxDepth = 512;

    class View;

    PropertyList() = default;  // Type::None
    ~PropertyList();
    PropertyList(const PropertyList& other);
    PropertyList(PropertyList&& other) noexcept;
    PropertyList& operator=(const PropertyList& other);
    PropertyList& operator=(PropertyList&& other) noexcept;

    static PropertyList makeDictionary();
    static PropertyList makeArray();
    static PropertyList makeString(std::string_view text);
    static PropertyList makeInteger(int64_t value);
    static PropertyList makeBoolean(bool value);

    // Parses XML or binary (detected from the bytes; a UTF-8 byte-order mark is skipped).
    // Absent for bytes that are not a whole property list, or one nested deeper than
    // kMaxDepth. `format` receives the kind read.
    static std::optional<PropertyList> parse(std::string_view bytes, PlistFormat* format = nullptr);
    // Absent when the file is missing, unreadable or not a property list.
    static std::optional<PropertyList> readFile(const std::string& path, PlistFormat* format = nullptr);
    // The whole file when its root is a dictionary; absent otherwise.
    static std::optional<PropertyList> readDictionaryFile(const std::string& path);

    // Writes atomically: a temporary file beside the target, then a rename; an existing
    // target keeps its mode. False when anything fails (the old file is then untouched).
    bool writeFile(const std::string& path, PlistFormat format) const;
    std::string serialize(PlistFormat format) const;

    Type type() const;
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }

    // Absent unless this is a string.
    std::optional<std::string> stringValue() const;
    // Absent unless this is an array whose every entry is a string.
    std::optional<std::vector<std::string>> stringArray() const;

    // Dictionary access; absent for a missing key or when this is not a dictionary.
    std::optional<PropertyList> get(const std::string& key) const;
    std::vector<std::string> keys() const;
    void set(const std::string& key, const PropertyList& value);
    void remove(const std::string& key);

    // Array access; `size` is 0 for anything but an array or a dictionary.
    size_t size() const;
    std::optional<PropertyList> at(size_t index) const;
    void append(const PropertyList& value);
    void removeAt(size_t index);

    // Deep equality of type and content (dictionaries compared key by key).
    bool operator==(const PropertyList& other) const;
    bool operator!=(const PropertyList& other) const { return !(*this == other); }

    // A look at this value, borrowed (see View). Only a named list lends one: a view of a
    // temporary would dangle at the end of its statement, so that does not compile.
    View view() const&;
    View view() const&& = delete;
    // Removes the entry at `index` of `array`, an array inside this list (or this list
    // itself), in place; views of that entry and inside it end with it. False, and nothing
    // changes, for a view of another list, one that is not an array, or an index past its end.
    bool removeAt(const View& array, size_t index);

private:
    explicit PropertyList(void* adoptedNode) : m_node(adoptedNode) {}
    void* m_node = nullptr;  // plist_t, owned
};

// A read-only look at a value inside a PropertyList, for reading a large list without the
// deep copies of get() and at(). It borrows: valid while the list it came from lives and
// the value has not been removed from it (as a std::string_view is while its text lives),
// so it is made and used within one function and never kept beside the list.
class PropertyList::View {
public:
    Type type() const;
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }

    // Absent unless this is a string; the text is borrowed as the view is.
    std::optional<std::string_view> stringValue() const;
    // Dictionary access; absent for a missing key or when this is not a dictionary.
    std::optional<View> get(const std::string& key) const;
    // Array access; `size` is 0 for anything but an array or a dictionary.
    size_t size() const;
    std::optional<View> at(size_t index) const;

    // An owned deep copy of the value.
    PropertyList copy() const;
    // Deep equality, as PropertyList's.
    bool operator==(const View& other) const;
    bool operator!=(const View& other) const { return !(*this == other); }

private:
    friend class PropertyList;
    explicit View(void* node) : m_node(node) {}
    void* m_node;  // plist_t, borrowed; null for the view of a Type::None list
};

// Dictionary access through a value that may itself be absent: absent then, so that
// lookups along a path need no test at each step.
std::optional<PropertyList> valueForKey(const std::optional<PropertyList>& dictionary,
                                        const std::string& key);
// The text of a value that may be absent: absent unless it is a string.
std::optional<std::string> stringValue(const std::optional<PropertyList>& value);

}  // namespace platform
