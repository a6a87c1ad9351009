// Where a path really leads, for paths whose last parts may no longer exist: comparing
// two folders by what they are rather than by how they are written.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The standardized absolute `path` with its longest existing leading part resolved
// (symbolic links, "..") and the rest joined on as written. Absent for a relative path or
// when a folder on the way cannot be resolved for another reason than not existing; then
// `denied`, when given, says whether the reason was a folder that this user may not look
// into, which someone with more rights might still resolve.
std::optional<std::string> realPathOfExistingPart(const std::string& path, bool* denied = nullptr);

}  // namespace platform
