/*
 * Resolves a path by asking realpath for ever shorter leading parts until one exists, then puts
 * the removed names back unresolved.
 */
#include "platform/RealPath.h"

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <vector>

#include "platform/Path.h"

namespace platform {

std::optional<std::string> realPathOfExistingPart(const std::string& path, bool* denied) {
    if (denied != nullptr) {
        *denied = false;
    }
    std::string existing = path::standardize(path);
    if (!path::isAbsolute(existing)) {
        return std::nullopt;
    }
    std::vector<std::string> rest;
    for (;;) {
        char resolved[PATH_MAX];
        errno = 0;
        if (::realpath(existing.c_str(), resolved) != nullptr) {
            std::string out = resolved;
            // Names were taken off from the end, so they go back in reverse: if only /a exists of
            // /a/b/c, rest holds c, b.
            for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
                out = path::appendingComponent(out, *part);
            }
            return out;
        }
        if (errno == EACCES && denied != nullptr) {
            *denied = true;
        }
        // A dangling link also gives ENOENT, so its name is kept as written.
        if ((errno != ENOENT && errno != ENOTDIR) || existing == "/") {
            return std::nullopt;
        }
        rest.push_back(path::lastComponent(existing));
        existing = path::deletingLastComponent(existing);
    }
}

}  // namespace platform
