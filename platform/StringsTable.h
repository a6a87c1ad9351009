// Reader of the old-style ".strings" localization tables: "KEY" = "value"; lines with
// comments, escapes (\n \t \" \\ \Uxxxx) and UTF-8 or UTF-16 (with a byte-order mark).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using StringsTable = std::map<std::string, std::string>;

// Absent when the text is not a well-formed table; values and keys are UTF-8.
std::optional<StringsTable> parseStringsTable(std::string_view bytes);
std::optional<StringsTable> readStringsTable(const std::string& path);

// A table kept as its text with the places of its entries, for a reader that looks up a
// few keys: no string is made for an entry until its value is asked for. Well-formed as
// parseStringsTable decides, and it finds what that table holds.
class StringsIndex {
public:
    // Absent when the bytes (or the file's) are not a well-formed table.
    static std::optional<StringsIndex> parse(std::string bytes);
    static std::optional<StringsIndex> read(const std::string& path);

    // The value of the last entry for `key`, absent when no entry has it.
    std::optional<std::string> find(std::string_view key) const;
    // Every entry, the later of two for one key winning.
    StringsTable table() const;

    // Where one string of an entry lies in the text: inside its quotes, or the bare word.
    struct Span {
        size_t begin = 0;
        size_t end = 0;
        bool escaped = false;  // holds a backslash: the string is not the text itself
    };

private:
    struct Entry {
        Span key;
        Span value;  // the key's span again for an entry without "= value"
    };

    std::string decoded(const Span& span) const;
    std::string_view textOf(const Span& span) const;
    bool keyIs(const Span& span, std::string_view key) const;

    std::string m_text;  // UTF-8, without a byte-order mark
    std::vector<Entry> m_entries;
};

}  // namespace platform
