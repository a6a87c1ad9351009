// The last check before anything is removed or made writable with root rights: a path
// that cannot belong to the product (the root, the top level, the standard library
// folders, home folders and the folders above them, the system's own trees) is refused,
// whether it is written so or only leads there through a symbolic link.
#pragma once

#include <optional>
#include <string>

namespace removalguard {

// Why the standardized absolute `path` is protected, or absent when it is not. A pure
// text rule: the file system is not looked at, except for the password database's homes.
std::optional<std::string> protectionOf(const std::string& path);

// The real path of the folder that holds `path`, joined with its last name: where
// `rm -rf path` acts. Folders that do not exist yet are kept as written; absent when a
// folder on the way cannot be resolved for another reason (it could lead anywhere).
std::optional<std::string> realPathOfEntry(const std::string& path);

// Yes when `path` may be removed: absolute after standardization, and neither its
// standardized form nor its real path (realPathOfEntry) is protected. A refusal is logged
// as an "Error:" line that names the path.
bool mayRemove(const std::string& path);

// As mayRemove, and the path resolved in full must pass too: a recursive permission
// change follows a symbolic link given as its target.
bool mayChangePermissions(const std::string& path);

}  // namespace removalguard
