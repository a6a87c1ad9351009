#include "platform/StringsTable.h"

#include <cstdint>
#include <cstring>

#include "platform/FileManager.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

bool isHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Reads two bytes at a time; an odd length or an unpaired surrogate fails the whole text, as
// neither stands for a character.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? static_cast<uint32_t>((a << 8) | b) : static_cast<uint32_t>((b << 8) | a);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint32_t unit = unitAt(i);
        if (isLowSurrogate(unit)) {
            return std::nullopt;
        }
        if (isHighSurrogate(unit)) {
            if (i + 4 > bytes.size() || !isLowSurrogate(unitAt(i + 2))) {
                return std::nullopt;
            }
            // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of two then skips the low half.
            utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
            i += 2;
        } else {
            utf8::append(out, unit);
        }
    }
    return out;
}

// The text as UTF-8, from UTF-8 (a byte-order mark is dropped) or UTF-16 with a byte-order mark.
std::optional<std::string> decode(std::string bytes) {
    const std::string_view view(bytes);
    if (view.starts_with("\xFF\xFE")) {
        return utf16ToUtf8(view.substr(2), false);
    }
    if (view.starts_with("\xFE\xFF")) {
        return utf16ToUtf8(view.substr(2), true);
    }
    if (view.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    if (!utf8::isValid(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// What a word may hold without quotes. The slash is among them, so comments are noticed only
// between words: a//b is one word.
bool isUnquotedCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
}

using Span = StringsIndex::Span;

// Fewer bytes of text than an entry takes with its comment in the bundle's own tables
// (about 70).
constexpr size_t kTypicalEntryLength = 48;

// A recursive-descent reader over validated UTF-8 text. Every syntax character is ASCII,
// so bytes of other characters only ever pass through inside strings and comments. The
// scan checks every escape and notes where each string lies; a string is made from its
// span only when it is asked for.
class Parser {
public:
    explicit Parser(std::string_view text, size_t position = 0) : m_text(text), m_pos(position) {}

    // Calls entry(key, value) for every entry in order; false when the text is no table.
    template <class OnEntry>
    bool scan(OnEntry&& entry) {
        for (;;) {
            if (!skipSpaceAndComments()) {
                return false;
            }
            if (atEnd()) {
                return true;
            }
            Span key;
            if (!string(key) || !skipSpaceAndComments() || atEnd()) {
                return false;
            }
            Span value = key;
            if (peek() == '=') {
                ++m_pos;
                if (!skipSpaceAndComments() || !string(value) || !skipSpaceAndComments() || atEnd()) {
                    return false;
                }
            }
            if (peek() != ';') {
                return false;
            }
            ++m_pos;
            entry(key, value);
        }
    }

    // The string a span of a scanned text stands for, its escapes resolved.
    static std::string decoded(std::string_view text, const Span& span) {
        if (!span.escaped) {
            return std::string(text.substr(span.begin, span.end - span.begin));
        }
        std::string out;
        out.reserve(span.end - span.begin);
        Parser parser(text.substr(0, span.end), span.begin);
        while (!parser.atEnd()) {
            const char c = parser.m_text[parser.m_pos++];
            if (c != '\\') {
                out += c;
            } else {
                parser.escape(&out);  // the scan found it well-formed
            }
        }
        return out;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a zero character, so looking ahead needs no bounds check. The text
    // may hold a zero as well, so the end itself is tested with atEnd.
    char peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }

    // False for a block comment that never ends. Runs between every two tokens, so it
    // keeps its place in a local and lets memchr find the ends of comments.
    bool skipSpaceAndComments() {
        const char* const data = m_text.data();
        const size_t size = m_text.size();
        size_t pos = m_pos;
        while (pos < size) {
            const char c = data[pos];
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos;
                continue;
            }
            if (c != '/' || pos + 1 == size || (data[pos + 1] != '/' && data[pos + 1] != '*')) {
                break;
            }
            const bool line = data[pos + 1] == '/';
            pos = line ? lineCommentEnd(pos + 2) : blockCommentEnd(pos + 2);
            if (pos == std::string_view::npos) {
                m_pos = size;
                return false;
            }
        }
        m_pos = pos;
        return true;
    }

    // Past the line feed that ends a line comment, or the end of the text.
    size_t lineCommentEnd(size_t from) const {
        const void* end = std::memchr(m_text.data() + from, '\n', m_text.size() - from);
        return end == nullptr ? m_text.size() : offsetOf(end) + 1;
    }

    // Past the "*/" that ends a block comment; npos when none does.
    size_t blockCommentEnd(size_t from) const {
        while (from < m_text.size()) {
            const void* star = std::memchr(m_text.data() + from, '*', m_text.size() - from);
            if (star == nullptr) {
                break;
            }
            const size_t at = offsetOf(star);
            if (at + 1 < m_text.size() && m_text[at + 1] == '/') {
                return at + 2;
            }
            from = at + 1;
        }
        return std::string_view::npos;
    }

    size_t offsetOf(const void* inText) const {
        return static_cast<size_t>(static_cast<const char*>(inText) - m_text.data());
    }

    bool string(Span& span) {
        span = Span{};
        const char c = peek();
        if (c == '"' || c == '\'') {
            ++m_pos;
            return quoted(c, span);
        }
        span.begin = m_pos;
        while (!atEnd() && isUnquotedCharacter(peek())) {
            ++m_pos;
        }
        span.end = m_pos;
        return m_pos != span.begin;
    }

    // From after the opening quote to past the closing one. The text is searched for the
    // next quote and then for a backslash before it, which may escape it.
    bool quoted(char quote, Span& span) {
        span.begin = m_pos;
        for (;;) {
            const size_t close = m_text.find(quote, m_pos);
            if (close == std::string_view::npos) {
                return false;  // never closed, whatever escapes it holds
            }
            const void* backslash = std::memchr(m_text.data() + m_pos, '\\', close - m_pos);
            if (backslash == nullptr) {
                span.end = close;
                m_pos = close + 1;
                return true;
            }
            m_pos = offsetOf(backslash) + 1;
            span.escaped = true;
            if (!escape(nullptr)) {
                return false;
            }
        }
    }

    // After a backslash: appends the character it stands for to `out` (when given); false
    // when it is malformed.
    bool escape(std::string* out) {
        if (atEnd()) {
            return false;
        }
        const char c = m_text[m_pos++];
        char plain = c;
        switch (c) {
            case 'n':
                plain = '\n';
                break;
            case 't':
                plain = '\t';
                break;
            case 'r':
                plain = '\r';
                break;
            case 'a':
                plain = '\a';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'v':
                plain = '\v';
                break;
            case 'U':
            case 'u':
                return unicodeEscape(out);
            default:
                if (c >= '0' && c <= '7') {
                    return octalEscape(c, out);
                }
                // \" \' \\ and any other character stand for themselves; the bytes of a
                // multi-byte character that follow are copied by the caller.
                break;
        }
        if (out != nullptr) {
            *out += plain;
        }
        return true;
    }

    // Up to three octal digits, the first one taken: a code point up to U+00FF.
    bool octalEscape(char first, std::string* out) {
        unsigned value = static_cast<unsigned>(first - '0');
        for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k) {
            value = value * 8 + static_cast<unsigned>(m_text[m_pos++] - '0');
        }
        if (value > 0xFF) {
            return false;
        }
        if (out != nullptr) {
            utf8::append(*out, value);
        }
        return true;
    }

    // Takes exactly four digits and leaves a fifth as plain text: 00E9f gives 0xE9, and the f
    // follows as a character.
    std::optional<uint32_t> hexUnit() {
        uint32_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = utf8::hexDigitValue(peek());
            if (digit < 0) {
                return std::nullopt;
            }
            unit = unit * 16 + static_cast<uint32_t>(digit);
            ++m_pos;
        }
        return unit;
    }

    // Four hex digits of one UTF-16 code unit; a high surrogate must be followed at once by
    // an escaped low one.
    bool unicodeEscape(std::string* out) {
        const std::optional<uint32_t> unit = hexUnit();
        if (!unit || isLowSurrogate(*unit)) {
            return false;
        }
        if (!isHighSurrogate(*unit)) {
            if (out != nullptr) {
                utf8::append(*out, *unit);
            }
            return true;
        }
        if (peek() != '\\' || (peek(1) != 'U' && peek(1) != 'u')) {
            return false;
        }
        m_pos += 2;
        const std::optional<uint32_t> low = hexUnit();
        if (!low || !isLowSurrogate(*low)) {
            return false;
        }
        if (out != nullptr) {
            utf8::append(*out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        }
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

std::optional<StringsIndex> StringsIndex::parse(std::string bytes) {
    try {
        std::optional<std::string> text = decode(std::move(bytes));
        if (!text) {
            return std::nullopt;
        }
        StringsIndex index;
        index.m_text = std::move(*text);
        // An entry's line is seldom shorter than this: the list is mostly made once, not
        // grown step by step.
        index.m_entries.reserve(index.m_text.size() / kTypicalEntryLength + 1);
        const bool wellFormed = Parser(index.m_text).scan([&index](const Span& key, const Span& value) {
            index.m_entries.push_back(Entry{key, value});
        });
        if (!wellFormed) {
            return std::nullopt;
        }
        return index;
    } catch (...) {
        // Only running out of memory gets here; the table is then as good as unreadable.
        return std::nullopt;
    }
}

std::optional<StringsIndex> StringsIndex::read(const std::string& path) {
    try {
        std::optional<std::string> content = FileManager::contentsAtPath(path);
        if (!content) {
            return std::nullopt;
        }
        return parse(std::move(*content));
    } catch (...) {
        return std::nullopt;
    }
}

std::string StringsIndex::decoded(const Span& span) const {
    return Parser::decoded(m_text, span);
}

std::string_view StringsIndex::textOf(const Span& span) const {
    return std::string_view(m_text).substr(span.begin, span.end - span.begin);
}

bool StringsIndex::keyIs(const Span& span, std::string_view key) const {
    return span.escaped ? decoded(span) == key : textOf(span) == key;
}

std::optional<std::string> StringsIndex::find(std::string_view key) const {
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (keyIs(entry->key, key)) {
            return decoded(entry->value);
        }
    }
    return std::nullopt;
}

StringsTable StringsIndex::table() const {
    StringsTable result;
    for (const Entry& entry : m_entries) {
        result.insert_or_assign(decoded(entry.key), decoded(entry.value));
    }
    return result;
}

std::optional<StringsTable> parseStringsTable(std::string_view bytes) {
    try {
        const std::optional<StringsIndex> index = StringsIndex::parse(std::string(bytes));
        if (!index) {
            return std::nullopt;
        }
        return index->table();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<StringsTable> readStringsTable(const std::string& path) {
    try {
        const std::optional<StringsIndex> index = StringsIndex::read(path);
        if (!index) {
            return std::nullopt;
        }
        return index->table();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace platform
