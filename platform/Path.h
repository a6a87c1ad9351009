// Path text operations on "/"-separated paths, as the rest of the system expects them.
#pragma once

#include <string>
#include <string_view>

namespace platform::path {

// Canonical text of a path: a leading "~" or "~user" expanded, "." and empty components
// dropped, ".." resolved where a component precedes it, no trailing "/" (except for "/").
std::string standardize(std::string_view path);

// The two joined by exactly one "/".
std::string appendingComponent(std::string_view path, std::string_view component);

// The path without its last component ("/a/b" -> "/a", "/a" -> "/", "a" -> "").
std::string deletingLastComponent(std::string_view path);

// The last component ("/a/b/" -> "b", "/" -> "/").
std::string lastComponent(std::string_view path);

bool isAbsolute(std::string_view path);

}  // namespace platform::path
