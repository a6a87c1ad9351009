// The running processes as the kernel's process table (/proc) shows them: the executable's
// path where it can be had, else the executable's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One process: at least one of the two texts is set.
struct ProcessEntry {
    // Absolute path of the executable, standardized and resolved; empty where it cannot be
    // had (another user's process started by a bare or relative name).
    std::string executablePath;
    // Only for a process whose exe link may not be read (another user's): its executable's
    // file name as the kernel keeps it, cut to ProcessTable::kCommandNameLength bytes. The
    // path then comes from the process's own argv[0], which says where it was started from,
    // not surely where the executable lies; the name is the second witness.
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
    // from the process's working folder (the `cwd` link), with its symbolic links resolved
    // (standardized as written where it cannot be resolved); such an entry also holds the
    // executable's name from `comm` (the name `stat` shows), and that name alone where no
    // path can be had. Process
    // 0 and processes without an executable (kernel threads, zombies, processes that end
    // meanwhile) are left out. A program whose file was deleted or replaced while it runs
    // is listed under its path.
    static std::vector<ProcessEntry> processes();

    // The entries processes() lists, in its order, each handed to `matches` as soon as it is
    // read, until one matches: the table is read no further then. Whether one matched. The
    // entry handed over is valid only during the call.
    static bool findProcess(const std::function<bool(const ProcessEntry&)>& matches);

    // `name` cut as the kernel cuts the executable names it keeps, to compare with them.
    static std::string_view commandName(std::string_view name);

    // When the process started (field 22 of its `stat`, in clock ticks since boot): with
    // its id, what tells it from a later process that gets the same id. Absent when it is
    // gone or has ended.
    static std::optional<uint64_t> startTime(int pid);
};

}  // namespace platform
