#include "platform/PropertyListChecks.h"

#include <stdlib.h>

#include <cstdint>

#include "platform/Utf8.h"

namespace platform::plistcheck {
namespace {

// Deeper documents are refused before libplist sees them: its parser, copier and
// serializers recurse, and no property list of ours comes near this.
constexpr size_t kMaxXmlDepth = 512;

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

}  // namespace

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

void indexArrays(plist_t root) {
    std::vector<plist_t> pending{root};
    while (!pending.empty()) {
        plist_t n = pending.back();
        pending.pop_back();
        if (plist_get_node_type(n) == PLIST_ARRAY) {
            const uint32_t count = plist_array_get_size(n);
            if (count > 0) {
                plist_array_append_item(n, plist_new_bool(0));
                plist_array_remove_item(n, count);
            }
            for (uint32_t i = 0; i < count; ++i) {
                pending.push_back(plist_array_get_item(n, i));
            }
        } else if (plist_get_node_type(n) == PLIST_DICT) {
            for (const auto& entry : dictEntries(n)) {
                pending.push_back(entry.second);
            }
        }
    }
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

}  // namespace platform::plistcheck
