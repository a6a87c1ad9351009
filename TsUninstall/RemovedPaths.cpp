/*
 * Walks from a path up through its parent folders until one is in the recorded set or none remain.
 */
#include "TsUninstall/RemovedPaths.h"

#include "platform/Path.h"

bool RemovedPaths::covers(const std::string& path) const {
    for (std::string at = path;; at = platform::path::deletingLastComponent(at)) {
        if (m_paths.count(at) != 0) {
            return true;
        }
        if (at == "/" || at.empty() || at.find('/') == std::string::npos) {
            return false;
        }
    }
}
