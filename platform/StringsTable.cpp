/*
 * Turns the bytes of a strings file into a table of keys and values, all or nothing: an error
 * anywhere gives no table, while empty input gives an empty one. Decoding comes first and yields
 * UTF-8 whatever the source encoding, so the parser deals with one form of text. The parser keeps
 * a single position that only moves forward; table() reads entries in a loop and calls down
 * through string, quoted and escape, each of which on success leaves the position just past what
 * it read. Failures come back as an absent value, without a reason.
 */
#include "platform/StringsTable.h"

#include <cstdint>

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
std::optional<std::string> decode(std::string_view bytes) {
    // The mark picks the byte order and is cut off before conversion. UTF-16 without one falls
    // through and is judged as UTF-8.
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16ToUtf8(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16ToUtf8(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    if (!utf8::isValid(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

// What a word may hold without quotes. The slash is among them, so comments are noticed only
// between words: a//b is one word.
bool isUnquotedCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
}

// A recursive-descent reader over validated UTF-8 text. Every syntax character is ASCII,
// so bytes of other characters only ever pass through inside strings and comments.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // An entry is a key, an equals sign and a value, or a key alone that is its own value; the
    // semicolon is required after the last entry too. From "a" = "1"; b; come a with 1 and b with
    // b.
    std::optional<StringsTable> table() {
        StringsTable result;
        for (;;) {
            if (!skipSpaceAndComments()) {
                return std::nullopt;
            }
            if (atEnd()) {
                return result;
            }
            std::optional<std::string> key = string();
            if (!key || !skipSpaceAndComments() || atEnd()) {
                return std::nullopt;
            }
            std::string value;
            if (peek() == '=') {
                ++m_pos;
                std::optional<std::string> given;
                if (!skipSpaceAndComments() || !(given = string()) || !skipSpaceAndComments() || atEnd()) {
                    return std::nullopt;
                }
                value = std::move(*given);
            } else {
                value = *key;
            }
            if (peek() != ';') {
                return std::nullopt;
            }
            ++m_pos;
            // A repeated key takes the later value.
            result.insert_or_assign(std::move(*key), std::move(value));
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a zero character, so looking ahead needs no bounds check. The text
    // may hold a zero as well, so the end itself is tested with atEnd.
    char peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }

    // False for a block comment that never ends.
    bool skipSpaceAndComments() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '/' && peek(1) == '/') {
                const size_t end = m_text.find('\n', m_pos);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (c == '/' && peek(1) == '*') {
                const size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    return false;
                }
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Expects space and comments to be skipped already. A quoted string may be empty but an
    // unquoted word may not, which is how a stray = or ; is refused where a key or value belongs.
    std::optional<std::string> string() {
        const char c = peek();
        if (c == '"' || c == '\'') {
            ++m_pos;
            return quoted(c);
        }
        const size_t start = m_pos;
        while (!atEnd() && isUnquotedCharacter(peek())) {
            ++m_pos;
        }
        if (m_pos == start) {
            return std::nullopt;
        }
        return std::string(m_text.substr(start, m_pos - start));
    }

    // Called with the opening quote already read. Only the same quote ends the string, so the
    // other kind and raw line breaks are plain contents.
    std::optional<std::string> quoted(char quote) {
        std::string out;
        for (;;) {
            if (atEnd()) {
                return std::nullopt;
            }
            const char c = m_text[m_pos++];
            if (c == quote) {
                return out;
            }
            if (c != '\\') {
                out += c;
            } else if (!escape(out)) {
                return std::nullopt;
            }
        }
    }

    // After a backslash: appends the character it stands for; false when it is malformed.
    bool escape(std::string& out) {
        if (atEnd()) {
            return false;
        }
        const char c = m_text[m_pos++];
        switch (c) {
            case 'n':
                out += '\n';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 'a':
                out += '\a';
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'v':
                out += '\v';
                return true;
            case 'U':
            case 'u':
                return unicodeEscape(out);
            default:
                break;
        }
        // Octal, one to three digits, taken as a code point and not as a raw byte, so that the
        // output stays UTF-8: \101 is 65, the letter A, and \351 is 233, which takes two bytes.
        // \400 would be 256 and is refused.
        if (c >= '0' && c <= '7') {
            unsigned value = static_cast<unsigned>(c - '0');
            for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k) {
                value = value * 8 + static_cast<unsigned>(m_text[m_pos++] - '0');
            }
            if (value > 0xFF) {
                return false;
            }
            utf8::append(out, value);
            return true;
        }
        // \" \' \\ and any other character stand for themselves; the bytes of a multi-byte
        // character that follow are copied by the caller.
        out += c;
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
    bool unicodeEscape(std::string& out) {
        const std::optional<uint32_t> unit = hexUnit();
        if (!unit || isLowSurrogate(*unit)) {
            return false;
        }
        if (!isHighSurrogate(*unit)) {
            utf8::append(out, *unit);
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
        // The same sum as for UTF-16 input: \UD83D\UDE00 gives 0x1F600.
        utf8::append(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

std::optional<StringsTable> parseStringsTable(std::string_view bytes) {
    try {
        const std::optional<std::string> text = decode(bytes);
        if (!text) {
            return std::nullopt;
        }
        // The parser only views the decoded text, which has to stay alive until table() returns.
        return Parser(*text).table();
    } catch (...) {
        // Only running out of memory gets here; the table is then as good as unreadable.
        return std::nullopt;
    }
}

// A file that cannot be read and one that cannot be parsed give the same absent result.
std::optional<StringsTable> readStringsTable(const std::string& path) {
    try {
        const std::optional<std::string> content = FileManager::contentsAtPath(path);
        if (!content) {
            return std::nullopt;
        }
        return parseStringsTable(*content);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace platform
