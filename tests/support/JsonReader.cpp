/*
 * Parses JSON by recursive descent over one text view and one position, `m_at`, which the methods
 * share and move forward. `parseJson` makes a `Reader` for a single call; `document` parses one
 * value and then insists on the end of the text. `parseValue` chooses by the next character and,
 * for containers, is called again by `parseObject` and `parseArray` one level deeper. A failure at
 * any level throws through `fail`, so no partial value is returned.
 */
#include "support/JsonReader.h"

#include <cstdlib>

namespace testsupport {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    JsonValue document() {
        JsonValue value = parseValue(0);
        skipSpace();
        // Without this check "1 2" would pass as the number 1.
        if (m_at != m_text.size()) {
            fail("text after the value");
        }
        return value;
    }

private:
    // Bounds the recursion, and so the stack: the outermost value has depth 0, so a value at depth
    // 64 is still read and one at 65 is refused.
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("not JSON at byte " + std::to_string(m_at) + ": " + why);
    }

    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // Skips white space but does not consume the character it returns. It belongs between tokens
    // only: strings and numbers read `m_text` directly, since spaces count there.
    char peek() {
        skipSpace();
        if (m_at >= m_text.size()) {
            fail("unexpected end");
        }
        return m_text[m_at];
    }

    void expect(char c) {
        if (peek() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++m_at;
    }

    // The caller has peeked, so `m_at` is at the word's first letter. Near the end `substr`
    // returns a shorter piece, which compares unequal. Letters after the word, as in "truex", are
    // left for the next check to refuse.
    void literal(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) {
            fail("unknown word");
        }
        m_at += word.size();
    }

    JsonValue parseValue(int depth) {
        if (depth > kMaxDepth) {
            fail("nested too deeply");
        }
        const char c = peek();
        if (c == '{') {
            return parseObject(depth);
        }
        if (c == '[') {
            return parseArray(depth);
        }
        if (c == '"') {
            return JsonValue{parseString()};
        }
        if (c == 't') {
            literal("true");
            return JsonValue{true};
        }
        if (c == 'f') {
            literal("false");
            return JsonValue{false};
        }
        if (c == 'n') {
            literal("null");
            return JsonValue{nullptr};
        }
        // Whatever starts no other value lands here too; a stray letter or bracket then fails in
        // `parseNumber` for want of a digit.
        return JsonValue{parseNumber()};
    }

    JsonValue parseObject(int depth) {
        expect('{');
        auto members = std::make_shared<JsonObject>();
        // The empty object is accepted only here, before the loop. After a comma the loop demands
        // a key, so {"a":1,} is refused.
        if (peek() == '}') {
            ++m_at;
            return JsonValue{members};
        }
        for (;;) {
            if (peek() != '"') {
                fail("expected a key");
            }
            std::string key = parseString();
            expect(':');
            // `emplace` leaves an existing entry alone and reports false, which is how a duplicate
            // shows. The key is passed as an lvalue so that it is still intact for the message.
            if (!members->emplace(key, parseValue(depth + 1)).second) {
                fail("the key \"" + key + "\" twice");
            }
            if (peek() == '}') {
                ++m_at;
                return JsonValue{members};
            }
            expect(',');
        }
    }

    JsonValue parseArray(int depth) {
        expect('[');
        auto elements = std::make_shared<JsonArray>();
        if (peek() == ']') {
            ++m_at;
            return JsonValue{elements};
        }
        for (;;) {
            // In [1,] the bracket after the comma arrives here as a value and is refused, since
            // the empty case was settled before the loop.
            elements->push_back(parseValue(depth + 1));
            if (peek() == ']') {
                ++m_at;
                return JsonValue{elements};
            }
            expect(',');
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Walks the number's grammar itself and leaves only the conversion to `strtod`, which would
    // also take forms JSON forbids, such as "0x10" or "inf".
    double parseNumber() {
        const size_t start = m_at;
        auto digits = [&] {
            const size_t from = m_at;
            while (m_at < m_text.size() && isDigit(m_text[m_at])) {
                ++m_at;
            }
            if (m_at == from) {
                fail("expected a digit");
            }
        };
        if (m_at < m_text.size() && m_text[m_at] == '-') {
            ++m_at;
        }
        // A leading zero stands alone: of "01" only the 0 is taken, and the 1 left behind makes
        // the caller fail.
        if (m_at < m_text.size() && m_text[m_at] == '0') {
            ++m_at;
        } else {
            digits();
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            digits();
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            digits();
        }
        // `strtod` needs a terminating null, which a view into the text does not promise, hence
        // the copy.
        return std::strtod(std::string(m_text.substr(start, m_at - start)).c_str(), nullptr);
    }

    unsigned hex4() {
        if (m_at + 4 > m_text.size()) {
            fail("short \\u escape");
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            code <<= 4;
            if (isDigit(c)) {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                fail("bad \\u escape");
            }
        }
        return code;
    }

    // Encodes in the shortest form. For example 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 |
    // 0x29 = 0xA9. The caller has already refused or combined surrogates.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // One UTF-8 sequence, checked: no overlong form, no surrogate, nothing past U+10FFFF.
    void copyUtf8(std::string& out) {
        const auto lead = static_cast<unsigned char>(m_text[m_at]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence,
        // such as a continuation byte.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || m_at + static_cast<size_t>(length) > m_text.size()) {
            fail("not UTF-8");
        }
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. A single byte is taken whole, as the same shift would cut off its top bit.
        unsigned code = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_text[m_at + static_cast<size_t>(i)]);
            if ((next & 0xC0) != 0x80) {
                fail("not UTF-8");
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: the lowest code that needs that many bytes. C0 80 decodes to 0 in two
        // bytes, below 0x80, and so is refused as overlong.
        const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            fail("not UTF-8");
        }
        out.append(m_text.substr(m_at, static_cast<size_t>(length)));
        m_at += static_cast<size_t>(length);
    }

    // Each turn of the loop starts at a whole character or an escape, because `copyUtf8` moves
    // past complete sequences; a quote or backslash seen here is therefore never part of a longer
    // one.
    std::string parseString() {
        expect('"');
        std::string out;
        for (;;) {
            if (m_at >= m_text.size()) {
                fail("unended string");
            }
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return out;
            }
            // The cast matters where `char` is signed: bytes from 0x80 up would be negative and be
            // taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("a control character in a string");
            }
            if (c != '\\') {
                copyUtf8(out);
                continue;
            }
            if (++m_at >= m_text.size()) {
                fail("unended escape");
            }
            const char e = m_text[m_at++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = hex4();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (m_text.substr(m_at, 2) != "\\u") {
                            fail("a lone surrogate");
                        }
                        m_at += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            fail("a lone surrogate");
                        }
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        fail("a lone surrogate");
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    fail("bad escape");
            }
        }
    }

    // Not owned: the text must outlive the reader. The parsed value does not depend on it, since
    // strings are copied out.
    std::string_view m_text;
    size_t m_at = 0;
};

}  // namespace

JsonValue parseJson(std::string_view text) {
    return Reader(text).document();
}

}  // namespace testsupport
