#include "platform/PropertyList.h"

#include <errno.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "platform/FileManager.h"
#include "platform/PropertyListChecks.h"

namespace platform {

namespace {

using plistcheck::dictEntries;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

plist_t node(void* p) {
    return static_cast<plist_t>(p);
}

PropertyList::Type typeOf(plist_t n) {
    if (n == nullptr) {
        return PropertyList::Type::None;
    }
    switch (plist_get_node_type(n)) {
        case PLIST_BOOLEAN:
            return PropertyList::Type::Boolean;
        case PLIST_UINT:
            return PropertyList::Type::Integer;
        case PLIST_REAL:
            return PropertyList::Type::Real;
        case PLIST_STRING:
            return PropertyList::Type::String;
        case PLIST_ARRAY:
            return PropertyList::Type::Array;
        case PLIST_DICT:
            return PropertyList::Type::Dictionary;
        case PLIST_DATE:
            return PropertyList::Type::Date;
        case PLIST_DATA:
            return PropertyList::Type::Data;
        case PLIST_UID:
            return PropertyList::Type::Uid;
        default:
            return PropertyList::Type::None;
    }
}

// Recurses once per nesting level. The types must match before the contents are looked at, so the
// integer 1 and the real 1.0 are unequal.
bool deepEqual(plist_t a, plist_t b) {
    if (a == nullptr || b == nullptr) {
        // Two absent nodes are equal; an absent one never equals a present one.
        return a == b;
    }
    const plist_type type = plist_get_node_type(a);
    if (type != plist_get_node_type(b)) {
        return false;
    }
    switch (type) {
        case PLIST_BOOLEAN: {
            uint8_t x = 0, y = 0;
            plist_get_bool_val(a, &x);
            plist_get_bool_val(b, &y);
            return (x != 0) == (y != 0);
        }
        case PLIST_UINT:
        case PLIST_UID: {
            uint64_t x = 0, y = 0;
            if (type == PLIST_UINT) {
                plist_get_uint_val(a, &x);
                plist_get_uint_val(b, &y);
            } else {
                plist_get_uid_val(a, &x);
                plist_get_uid_val(b, &y);
            }
            return x == y;
        }
        case PLIST_REAL: {
            double x = 0, y = 0;
            plist_get_real_val(a, &x);
            plist_get_real_val(b, &y);
            // NaN compares unequal to itself, so without the second test a tree holding one would
            // differ from its own copy.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case PLIST_DATE: {
            int32_t xs = 0, xu = 0, ys = 0, yu = 0;
            plist_get_date_val(a, &xs, &xu);
            plist_get_date_val(b, &ys, &yu);
            return xs == ys && xu == yu;
        }
        case PLIST_STRING:
        case PLIST_KEY:
        case PLIST_DATA: {
            uint64_t xl = 0, yl = 0;
            const char* x = type == PLIST_DATA ? plist_get_data_ptr(a, &xl) : plist_get_string_ptr(a, &xl);
            const char* y = type == PLIST_DATA ? plist_get_data_ptr(b, &yl) : plist_get_string_ptr(b, &yl);
            // Lengths are compared first, so memcmp never runs past the shorter value. Two empty
            // values are equal whatever their pointers are, which keeps a null pointer away from
            // memcmp.
            return xl == yl && (xl == 0 || (x != nullptr && y != nullptr && std::memcmp(x, y, xl) == 0));
        }
        case PLIST_ARRAY: {
            const uint32_t count = plist_array_get_size(a);
            if (count != plist_array_get_size(b)) {
                return false;
            }
            for (uint32_t i = 0; i < count; ++i) {
                if (!deepEqual(plist_array_get_item(a, i), plist_array_get_item(b, i))) {
                    return false;
                }
            }
            return true;
        }
        case PLIST_DICT: {
            // Sorted maps make the order of keys irrelevant: {a, b} equals {b, a}. Should a key
            // occur twice, emplace() keeps its first value.
            std::map<std::string, plist_t> left, right;
            for (const auto& [key, value] : dictEntries(a)) {
                left.emplace(key, value);
            }
            for (const auto& [key, value] : dictEntries(b)) {
                right.emplace(key, value);
            }
            // With equal sizes the loop below needs to test only the left iterator for its end.
            if (left.size() != right.size()) {
                return false;
            }
            for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
                if (l->first != r->first || !deepEqual(l->second, r->second)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

PropertyList::~PropertyList() {
    plist_free(node(m_node));
}

PropertyList::PropertyList(const PropertyList& other)
    : m_node(other.m_node != nullptr ? plist_copy(node(other.m_node)) : nullptr) {}

PropertyList::PropertyList(PropertyList&& other) noexcept : m_node(other.m_node) {
    // Leaves the source as Type::None, so that the tree is freed once, by its new owner.
    other.m_node = nullptr;
}

PropertyList& PropertyList::operator=(const PropertyList& other) {
    if (this != &other) {
        plist_t copy = other.m_node != nullptr ? plist_copy(node(other.m_node)) : nullptr;
        plist_free(node(m_node));
        m_node = copy;
    }
    return *this;
}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    // Without this test a self-move would free the tree and leave the object empty.
    if (this != &other) {
        plist_free(node(m_node));
        m_node = other.m_node;
        other.m_node = nullptr;
    }
    return *this;
}

PropertyList PropertyList::makeDictionary() {
    return PropertyList(plist_new_dict());
}
PropertyList PropertyList::makeArray() {
    return PropertyList(plist_new_array());
}
PropertyList PropertyList::makeString(std::string_view text) {
    // The std::string supplies the terminating zero that a string_view need not have; the text is
    // taken up to its first NUL.
    return PropertyList(plist_new_string(std::string(text).c_str()));
}
// libplist keeps integers unsigned; a negative value is stored as its two's-complement bits,
// which is also how both file formats write it.
PropertyList PropertyList::makeInteger(int64_t value) {
    // For example, -1 is stored as 0xFFFFFFFFFFFFFFFF.
    return PropertyList(plist_new_uint(static_cast<uint64_t>(value)));
}
PropertyList PropertyList::makeBoolean(bool value) {
    return PropertyList(plist_new_bool(value ? 1 : 0));
}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes, PlistFormat* format) {
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
    }
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    const auto length = static_cast<uint32_t>(bytes.size());
    plist_t root = nullptr;
    PlistFormat kind = PlistFormat::Xml;
    if (plist_is_binary(bytes.data(), length)) {
        kind = PlistFormat::Binary;
        if (!plistcheck::binaryStringsHoldNoNul(bytes) || !plistcheck::binaryTreeIsBounded(bytes)) {
            return std::nullopt;
        }
        plist_from_bin(bytes.data(), length, &root);
    } else {
        if (!plistcheck::isWholeXmlDocument(bytes)) {
            return std::nullopt;
        }
        // The reader runs over the buffer as a C string; give it one that ends.
        const std::string text(bytes);
        plist_from_xml(text.c_str(), length, &root);
    }
    if (root == nullptr) {
        return std::nullopt;
    }
    if (!plistcheck::holdsOnlyValuesIndexingArrays(root)) {
        plist_free(root);
        return std::nullopt;
    }
    if (format != nullptr) {
        *format = kind;
    }
    return PropertyList(root);
}

std::optional<PropertyList> PropertyList::readFile(const std::string& path, PlistFormat* format) {
    const std::optional<std::string> content = FileManager::contentsAtPath(path);
    if (!content || content->size() > std::numeric_limits<uint32_t>::max()) {
        return std::nullopt;
    }
    return parse(*content, format);
}

// Callers can use the result as a dictionary without testing its type again.
std::optional<PropertyList> PropertyList::readDictionaryFile(const std::string& path) {
    std::optional<PropertyList> root = readFile(path);
    if (!root || !root->isDictionary()) {
        return std::nullopt;
    }
    return root;
}

std::string PropertyList::serialize(PlistFormat format) const {
    if (m_node == nullptr) {
        return {};
    }
    // Stays null if libplist writes nothing, which gives an empty string, the same result as for
    // an object without a value.
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::Binary) {
        plist_to_bin(node(m_node), &out, &length);
    } else {
        plist_to_xml(node(m_node), &out, &length);
    }
    std::string result = out != nullptr ? std::string(out, length) : std::string();
    // The text has been copied into `result`, so libplist's buffer can go, through the release
    // function that matches the writer.
    if (format == PlistFormat::Binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
    }
    return result;
}

bool PropertyList::writeFile(const std::string& path, PlistFormat format) const {
    const std::string bytes = serialize(format);
    // An empty result means there was no value or the conversion failed; stopping here keeps an
    // existing file from being replaced by an empty one.
    return !bytes.empty() && FileManager::writeFileAtomically(path, bytes, nullptr);
}

PropertyList::Type PropertyList::type() const {
    return typeOf(node(m_node));
}

std::optional<std::string> PropertyList::stringValue() const {
    if (type() != Type::String) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node(m_node), &length);
    return text != nullptr ? std::string(text, length) : std::string();
}

// All or nothing: one entry of another type makes the whole result absent, while an empty array
// gives an empty list.
std::optional<std::vector<std::string>> PropertyList::stringArray() const {
    if (type() != Type::Array) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    const uint32_t count = plist_array_get_size(node(m_node));
    result.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(node(m_node), i);
        if (typeOf(item) != Type::String) {
            return std::nullopt;
        }
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(item, &length);
        result.emplace_back(text != nullptr ? std::string(text, length) : std::string());
    }
    return result;
}

std::optional<PropertyList> PropertyList::get(const std::string& key) const {
    if (type() != Type::Dictionary) {
        return std::nullopt;
    }
    plist_t item = plist_dict_get_item(node(m_node), key.c_str());
    if (item == nullptr) {
        return std::nullopt;
    }
    // libplist returns a pointer into this dictionary's own tree; adopting it uncopied would free
    // it twice. Changes to the result therefore do not reach the dictionary until it is stored
    // back with set().
    return PropertyList(plist_copy(item));
}

// An empty result can mean an empty dictionary or a value that is no dictionary.
std::vector<std::string> PropertyList::keys() const {
    std::vector<std::string> result;
    if (type() == Type::Dictionary) {
        for (auto& entry : dictEntries(node(m_node))) {
            result.push_back(std::move(entry.first));
        }
    }
    return result;
}

// Replaces the value of a key that exists already. A value of Type::None is ignored and leaves the
// old entry in place; remove() is the way to drop one.
void PropertyList::set(const std::string& key, const PropertyList& value) {
    if (type() != Type::Dictionary || value.m_node == nullptr) {
        return;
    }
    // Copied first, so that a dictionary can be stored inside itself.
    plist_dict_set_item(node(m_node), key.c_str(), plist_copy(node(value.m_node)));
}

void PropertyList::remove(const std::string& key) {
    if (type() == Type::Dictionary) {
        plist_dict_remove_item(node(m_node), key.c_str());
    }
}

size_t PropertyList::size() const {
    return view().size();
}

std::optional<PropertyList> PropertyList::at(size_t index) const {
    if (type() != Type::Array || index >= size()) {
        return std::nullopt;
    }
    // The index is below size(), which comes from a 32-bit count, so the cast loses nothing.
    plist_t item = plist_array_get_item(node(m_node), static_cast<uint32_t>(index));
    if (item == nullptr) {
        return std::nullopt;
    }
    return PropertyList(plist_copy(item));
}

void PropertyList::append(const PropertyList& value) {
    if (type() != Type::Array || value.m_node == nullptr) {
        return;
    }
    // The array takes ownership of the node it is given, hence the copy; `value` keeps its own
    // tree and may even be this same array.
    plist_array_append_item(node(m_node), plist_copy(node(value.m_node)));
}

// Later entries move down by one: after removeAt(0) on [a, b, c], b is at index 0. A loop that
// removes several should run from the end.
void PropertyList::removeAt(size_t index) {
    if (type() == Type::Array && index < size()) {
        plist_array_remove_item(node(m_node), static_cast<uint32_t>(index));
    }
}

// Calls can be nested: if the inner look-up finds nothing, the outer one receives an absent
// dictionary and is absent too.
std::optional<PropertyList> valueForKey(const std::optional<PropertyList>& dictionary,
                                        const std::string& key) {
    return dictionary ? dictionary->get(key) : std::nullopt;
}

std::optional<std::string> stringValue(const std::optional<PropertyList>& value) {
    return value ? value->stringValue() : std::nullopt;
}

// Two objects without a value are equal, as both nodes are null.
bool PropertyList::operator==(const PropertyList& other) const {
    return deepEqual(node(m_node), node(other.m_node));
}

PropertyList::View PropertyList::view() const& {
    return View(m_node);
}

bool PropertyList::removeAt(const View& array, size_t index) {
    if (array.type() != Type::Array || index >= array.size()) {
        return false;
    }
    // The view's node must be this list's own: walked up from it, its parents reach ours.
    plist_t up = node(array.m_node);
    while (up != nullptr && up != node(m_node)) {
        up = plist_get_parent(up);
    }
    if (up == nullptr) {
        return false;
    }
    plist_array_remove_item(node(array.m_node), static_cast<uint32_t>(index));
    return true;
}

PropertyList::Type PropertyList::View::type() const {
    return typeOf(node(m_node));
}

std::optional<std::string_view> PropertyList::View::stringValue() const {
    if (type() != Type::String) {
        return std::nullopt;
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node(m_node), &length);
    return text != nullptr ? std::string_view(text, length) : std::string_view();
}

std::optional<PropertyList::View> PropertyList::View::get(const std::string& key) const {
    if (type() != Type::Dictionary) {
        return std::nullopt;
    }
    plist_t item = plist_dict_get_item(node(m_node), key.c_str());
    return item != nullptr ? std::optional<View>(View(item)) : std::nullopt;
}

size_t PropertyList::View::size() const {
    switch (type()) {
        case Type::Array:
            return plist_array_get_size(node(m_node));
        case Type::Dictionary:
            return plist_dict_get_size(node(m_node));
        default:
            return 0;
    }
}

std::optional<PropertyList::View> PropertyList::View::at(size_t index) const {
    if (type() != Type::Array || index >= size()) {
        return std::nullopt;
    }
    plist_t item = plist_array_get_item(node(m_node), static_cast<uint32_t>(index));
    return item != nullptr ? std::optional<View>(View(item)) : std::nullopt;
}

PropertyList PropertyList::View::copy() const {
    return PropertyList(m_node != nullptr ? plist_copy(node(m_node)) : nullptr);
}

bool PropertyList::View::operator==(const View& other) const {
    return deepEqual(node(m_node), node(other.m_node));
}

}  // namespace platform
