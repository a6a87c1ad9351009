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
#include "platform/Utf8.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Deeper documents are refused before libplist sees them: its parser, copier and
// serializers recurse, and no property list of ours comes near this.
constexpr size_t kMaxXmlDepth = 512;

plist_t node(void* p) {
    return static_cast<plist_t>(p);
}

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// libplist 2.2's XML reader takes a document that stops after an inner element, or one
// followed by a second document, as a whole one. This checks the shape it lets through:
// markup closed, elements balanced, one root element, only space and comments around it.
bool isWholeXmlDocument(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    std::vector<std::string_view> open;
    bool sawRoot = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            if (open.empty() && !isXmlSpace(text[i])) {
                return false;
            }
            ++i;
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
        if (startsWith(text, i, "<?")) {
            if (!skipPast("?>")) {
                return false;
            }
        } else if (startsWith(text, i, "<!--")) {
            if (!skipPast("-->")) {
                return false;
            }
        } else if (startsWith(text, i, "<![CDATA[")) {
            if (open.empty() || !skipPast("]]>")) {
                return false;
            }
        } else if (startsWith(text, i, "<!")) {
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
            while (j < text.size() && !isXmlSpace(text[j]) && text[j] != '>' && text[j] != '/') {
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
                open.pop_back();
            } else {
                if (open.empty()) {
                    if (sawRoot) {
                        return false;
                    }
                    sawRoot = true;
                }
                if (!selfClosing) {
                    if (open.size() >= kMaxXmlDepth) {
                        return false;
                    }
                    open.push_back(name);
                }
            }
        }
    }
    return sawRoot && open.empty();
}

uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t k = 0; k < width; ++k) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    }
    return value;
}

// libplist 2.2 keeps a string's length beside its text but asserts, when a key is read
// back, that the text holds no NUL; a binary file can hold one. So every string object
// in the file's offset table is looked at before libplist reads it: false for a NUL in
// one, or for a table that points outside the file.
bool binaryStringsHoldNoNul(std::string_view bytes) {
    constexpr size_t kHeader = 8;
    constexpr size_t kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer) {
        return false;
    }
    const size_t trailer = bytes.size() - kTrailer;
    const size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const uint64_t count = bigEndian(bytes, trailer + 8, 8);
    const uint64_t table = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table < kHeader || table > trailer ||
        count > (trailer - table) / offsetSize) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = bigEndian(bytes, static_cast<size_t>(table + i * offsetSize), offsetSize);
        if (at < kHeader || at >= table) {
            return false;
        }
        const auto marker = static_cast<unsigned char>(bytes[at]);
        const unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) {
            continue;
        }
        uint64_t length = marker & 0x0F;
        uint64_t start = at + 1;
        if (length == 0x0F) {
            // The length follows as an integer object of 1, 2, 4 or 8 bytes.
            if (start >= table || (static_cast<unsigned char>(bytes[start]) >> 4) != 0x1) {
                return false;
            }
            const size_t width = size_t{1} << (static_cast<unsigned char>(bytes[start]) & 0x0F);
            if (width > 8 || width >= table - start) {
                return false;
            }
            length = bigEndian(bytes, static_cast<size_t>(start + 1), width);
            start += 1 + width;
        }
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

std::string takeString(char* text) {
    std::string result = text != nullptr ? text : "";
    free(text);
    return result;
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

bool deepEqual(plist_t a, plist_t b) {
    if (a == nullptr || b == nullptr) {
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
            std::map<std::string, plist_t> left, right;
            for (const auto& [key, value] : dictEntries(a)) {
                left.emplace(key, value);
            }
            for (const auto& [key, value] : dictEntries(b)) {
                right.emplace(key, value);
            }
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

bool isText(const char* text, uint64_t length) {
    const std::string_view view(text != nullptr ? text : "", text != nullptr ? length : 0);
    return view.find('\0') == std::string_view::npos && utf8::isValid(view);
}

// What libplist 2.2 lets through but cannot give back: strings that are not UTF-8 (its
// binary writer drops what follows the first bad byte) or hold a NUL (its strings end
// there), and a <key> outside a dictionary, which it reads as a value of its own.
bool holdsOnlyValues(plist_t root) {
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
            case PLIST_ARRAY:
                for (uint32_t i = 0, count = plist_array_get_size(n); i < count; ++i) {
                    pending.push_back(plist_array_get_item(n, i));
                }
                break;
            case PLIST_DICT:
                for (const auto& [key, value] : dictEntries(n)) {
                    if (!isText(key.data(), key.size())) {
                        return false;
                    }
                    pending.push_back(value);
                }
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

PropertyList::~PropertyList() {
    plist_free(node(m_node));
}

PropertyList::PropertyList(const PropertyList& other)
    : m_node(other.m_node != nullptr ? plist_copy(node(other.m_node)) : nullptr) {}

PropertyList::PropertyList(PropertyList&& other) noexcept : m_node(other.m_node) {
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
    return PropertyList(plist_new_string(std::string(text).c_str()));
}
// libplist keeps integers unsigned; a negative value is stored as its two's-complement bits,
// which is also how both file formats write it.
PropertyList PropertyList::makeInteger(int64_t value) {
    return PropertyList(plist_new_uint(static_cast<uint64_t>(value)));
}
PropertyList PropertyList::makeBoolean(bool value) {
    return PropertyList(plist_new_bool(value ? 1 : 0));
}

std::optional<PropertyList> PropertyList::parse(std::string_view bytes, PlistFormat* format) {
    if (startsWith(bytes, 0, kUtf8Bom)) {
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
        if (!binaryStringsHoldNoNul(bytes)) {
            return std::nullopt;
        }
        plist_from_bin(bytes.data(), length, &root);
    } else {
        if (!isWholeXmlDocument(bytes)) {
            return std::nullopt;
        }
        // The reader runs over the buffer as a C string; give it one that ends.
        const std::string text(bytes);
        plist_from_xml(text.c_str(), length, &root);
    }
    if (root == nullptr) {
        return std::nullopt;
    }
    if (!holdsOnlyValues(root)) {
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
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::Binary) {
        plist_to_bin(node(m_node), &out, &length);
    } else {
        plist_to_xml(node(m_node), &out, &length);
    }
    std::string result = out != nullptr ? std::string(out, length) : std::string();
    if (format == PlistFormat::Binary) {
        plist_to_bin_free(out);
    } else {
        plist_to_xml_free(out);
    }
    return result;
}

bool PropertyList::writeFile(const std::string& path, PlistFormat format) const {
    const std::string bytes = serialize(format);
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
    return PropertyList(plist_copy(item));
}

std::vector<std::string> PropertyList::keys() const {
    std::vector<std::string> result;
    if (type() == Type::Dictionary) {
        for (auto& entry : dictEntries(node(m_node))) {
            result.push_back(std::move(entry.first));
        }
    }
    return result;
}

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
    switch (type()) {
        case Type::Array:
            return plist_array_get_size(node(m_node));
        case Type::Dictionary:
            return plist_dict_get_size(node(m_node));
        default:
            return 0;
    }
}

std::optional<PropertyList> PropertyList::at(size_t index) const {
    if (type() != Type::Array || index >= size()) {
        return std::nullopt;
    }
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
    plist_array_append_item(node(m_node), plist_copy(node(value.m_node)));
}

void PropertyList::removeAt(size_t index) {
    if (type() == Type::Array && index < size()) {
        plist_array_remove_item(node(m_node), static_cast<uint32_t>(index));
    }
}

bool PropertyList::operator==(const PropertyList& other) const {
    return deepEqual(node(m_node), node(other.m_node));
}

}  // namespace platform
