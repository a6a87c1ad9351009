// Reader of the old-style ".strings" localization tables: "KEY" = "value"; lines with
// comments, escapes (\n \t \" \\ \Uxxxx) and UTF-8 or UTF-16 (with a byte-order mark).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using StringsTable = std::map<std::string, std::string>;

// Absent when the text is not a well-formed table; values and keys are UTF-8.
std::optional<StringsTable> parseStringsTable(std::string_view bytes);
std::optional<StringsTable> readStringsTable(const std::string& path);

}  // namespace platform
