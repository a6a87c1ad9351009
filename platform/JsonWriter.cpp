/*
 * Builds a document by appending to one string as the calls arrive. Each key, value and opening
 * bracket passes through beforeValue(), which alone decides on commas, line breaks and
 * indentation. It works from a stack with one flag per open container and from a mark set by
 * key(), so calls must come in document order.
 */
#include "platform/JsonWriter.h"

#include <cstdio>

#include "platform/Utf8.h"

namespace platform {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t sequenceLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A lead byte from 0x80 to 0xbf is a continuation byte and starts no sequence, hence 0.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || at + length > text.size() || !utf8::isValid(text.substr(at, length))) {
        return 0;
    }
    return length;
}

}  // namespace

std::string JsonWriter::quote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const size_t length = sequenceLength(text, i);
        if (length == 0) {
            // Only one byte is skipped, so reading resumes at the very next one: e2 82 followed by
            // "a" gives two replacements and then "a".
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const char c = text[i++];
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

void JsonWriter::beforeValue() {
    // The value belongs on its key's line, and the key has already written the comma and
    // indentation for both.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMembers.empty()) {
        if (m_hasMembers.back()) {
            m_out.push_back(',');
        }
        m_hasMembers.back() = true;
        // The depth counts the container being filled, so members of the outermost one are
        // indented by 2 spaces and those one level deeper by 4.
        m_out += "\n" + std::string(2 * m_hasMembers.size(), ' ');
    }
}

void JsonWriter::open(char bracket) {
    beforeValue();
    m_out.push_back(bracket);
    // Pushed only after beforeValue(), so that the comma and indentation are those of the parent
    // container.
    m_hasMembers.push_back(false);
}

void JsonWriter::close(char bracket) {
    const bool hadMembers = !m_hasMembers.empty() && m_hasMembers.back();
    if (!m_hasMembers.empty()) {
        m_hasMembers.pop_back();
    }
    // An empty container closes on the same line, as {} or []. Otherwise the flag is popped first,
    // which puts the bracket at the parent's depth, under the line that opened it.
    if (hadMembers) {
        m_out += "\n" + std::string(2 * m_hasMembers.size(), ' ');
    }
    m_out.push_back(bracket);
}

JsonWriter& JsonWriter::beginObject() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    m_out += quote(name) + ": ";
    // Makes the next beforeValue() add nothing, whether a plain value or an opening bracket
    // follows.
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    m_out += quote(text);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    beforeValue();
    m_out += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    m_out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::value(const std::optional<std::string>& text) {
    return text ? value(std::string_view(*text)) : null();
}

JsonWriter& JsonWriter::value(const std::optional<bool>& flag) {
    return flag ? value(*flag) : null();
}

}  // namespace platform
