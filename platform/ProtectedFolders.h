// The system's folders that nothing of ours may remove, as the table
// platform/ProtectedFolders.txt names them; the finalizer script's rules are made from the
// same table. Pure text rules on standardized absolute paths, ignoring ASCII case.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::protectedfolders {

enum class Kind { Folder, Tree, Open, Homes, Library };

// One row of the table. `path` is in lower case (a name for Library rows); `reason` says
// why a path that the row matches is protected, `reasonInside` the same for a path inside
// a tree.
struct Rule {
    Kind kind;
    std::string_view path;
    std::string_view reason;
    std::string_view reasonInside;
};

std::span<const Rule> rules();

// `text` with its ASCII capitals made small; other bytes stay.
std::string lowered(std::string_view text);

// The names of a standardized absolute path, in lower case ("/" has none).
std::vector<std::string> loweredComponents(std::string_view standardized);

// Why `standardized` (an absolute path, standardized) is a folder of the system's or inside
// one: the folder, tree and open rows, and the library names directly inside /Library.
// Absent when none applies. The home rows are not asked.
std::optional<std::string> systemProtectionOf(std::string_view standardized);

// Why `standardized` is where the table puts home folders (the homes rows), or absent.
std::optional<std::string> homePlaceOf(std::string_view standardized);

// The home folders that the homes rows place on `standardized`: each leading part of it
// (folders above it, not the path itself) that a homes row matches, as its names in
// lower case. A home known only from these rows holds a Library as any home does.
std::vector<std::vector<std::string>> homesAbove(std::string_view standardized);

// The same three for the names of a standardized absolute path as loweredComponents gives
// them, for a caller that asks all three of one path and splits it once.
std::optional<std::string> systemProtectionOf(const std::vector<std::string>& lowered);
std::optional<std::string> homePlaceOf(const std::vector<std::string>& lowered);
std::vector<std::vector<std::string>> homesAbove(const std::vector<std::string>& lowered);

// Yes when `name` (any case) is one of the standard folders inside a library folder.
bool isLibraryFolderName(std::string_view name);

}  // namespace platform::protectedfolders
