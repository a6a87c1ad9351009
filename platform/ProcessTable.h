// The running processes as the kernel's process table (/proc) shows them: the executable's
// path where it can be had, else the executable's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One process. Exactly one of the two texts is set.
struct ProcessEntry {
    // Absolute path of the executable.
    std::string executablePath;
    // Only for a process whose path cannot be had (another user's, started by a bare or
    // relative name): its executable's file name as the kernel keeps it, cut to
    // ProcessTable::kCommandNameLength bytes.
    std::string commandName;

    bool operator==(const ProcessEntry&) const = default;
};

class ProcessTable {
public:
    ProcessTable() = delete;

    // The kernel keeps no more of an executable's name than this many bytes.
    static constexpr size_t kCommandNameLength = 15;

    // One entry per process, in ascending process-identifier order, read from the process
    // table in force (Services.h: /proc, or a folder laid out as it is). The path is the target
    // of the `exe` link; where that link may not be read (another user's process), argv[0]
    // from `cmdline` when it is absolute, or when it is a relative path that names a file
    // from the process's working folder (the `cwd` link). Failing those, the entry holds
    // the executable's name from `stat`. Process 0 and processes without an executable
    // (kernel threads, zombies, processes that end meanwhile) are left out. A program
    // whose file was deleted or replaced while it runs is listed under its path.
    static std::vector<ProcessEntry> processes();

    // `name` cut as the kernel cuts the executable names it keeps, to compare with them.
    static std::string_view commandName(std::string_view name);
};

}  // namespace platform
