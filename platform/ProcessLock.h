// A kernel lock on a folder that this process holds until it ends: the kernel lets it go
// with the process, however that ends, so no lock file can be left behind to go stale.
#pragma once

#include <string>

namespace platform {

enum class ProcessLockResult { Held, HeldByAnother, Failed };

// Takes the exclusive lock (flock) on the folder at `path` for the rest of the process's
// life, without waiting; Held as well when this process holds it already. `reason`, when
// given, says why on Failed.
ProcessLockResult holdFolderLock(const std::string& path, std::string* reason);

}  // namespace platform
