// A small writer of JSON documents, indented two spaces a level. Strings are escaped as
// JSON requires (quotes, backslashes, control characters); bytes that are not UTF-8 are
// written as U+FFFD, so the document is always valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The member name inside an object; the value follows.
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // The text, or null when absent.
    JsonWriter& value(const std::optional<std::string>& text);
    JsonWriter& value(const std::optional<bool>& flag);

    // The document, ended by a line feed.
    std::string str() const { return m_out + "\n"; }

    // `text` as a JSON string literal, quotes included.
    static std::string quote(std::string_view text);

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string m_out;
    std::vector<bool> m_hasMembers;  // one per open object or array
    bool m_afterKey = false;
};

}  // namespace platform
