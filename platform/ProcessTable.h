// The running processes' executable paths, read from the kernel's process table (/proc).
#pragma once

#include <string>
#include <vector>

namespace platform {

class ProcessTable {
public:
    ProcessTable() = delete;

    // One absolute path per process, in ascending process-identifier order: the target
    // of its `exe` link, or, where that link may not be read (another user's process),
    // its argv[0] when that is absolute. Process 0 and processes without such a path
    // (kernel threads, zombies, processes that end meanwhile) are left out. A program
    // whose file was deleted or replaced while it runs is listed under its path.
    static std::vector<std::string> executablePaths();

    // Reads `root` in place of /proc (an empty text restores /proc): a folder of
    // "<pid>/exe" links and "<pid>/cmdline" files.
    static void setProcRootForTesting(const std::string& root);
};

}  // namespace platform
