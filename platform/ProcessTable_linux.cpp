#include "platform/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/FileDescriptor.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/Services.h"

namespace platform {
namespace {

constexpr size_t kPathBufferSize = 4096;
constexpr std::string_view kDeletedSuffix = " (deleted)";

// The process identifier that a /proc entry names, or 0 for anything else. /proc writes
// identifiers without leading zeros, so "007" names no process.
int pidOfEntry(const char* name) {
    if (name[0] < '1' || name[0] > '9') {
        return 0;
    }
    int pid = 0;
    const char* end = name + std::strlen(name);
    const auto [stop, error] = std::from_chars(name, end, pid);
    return error == std::errc() && stop == end ? pid : 0;
}

// Writes "<pid>/<leaf>" into `out`, zero-terminated.
void entryPath(int pid, const char* leaf, char (&out)[32]) {
    const auto result = std::to_chars(out, out + sizeof out - 16, pid);
    std::strcpy(result.ptr, leaf);
}

// Room for one process's look-up, reused for every process of a scan: a path, and the
// working folder that a relative argv[0] is read against.
struct ScanBuffer {
    char path[kPathBufferSize];
    char folder[kPathBufferSize];
};

// The real paths of the folders that argv[0]s name, as far as a scan has resolved them
// (absent: it cannot be resolved): many processes start from the same few folders.
using FolderCache = std::unordered_map<std::string, std::optional<std::string>>;

// What one scan of the table keeps from process to process.
struct Scan {
    int rootFd = -1;
    ScanBuffer buffer;
    FolderCache folders;
};

// Reads the entry `leaf` of one process into `buffer`; its length, or -1.
ssize_t readEntry(int rootFd, int pid, const char* leaf, char* buffer) {
    char name[32];
    entryPath(pid, leaf, name);
    const UniqueFd fd(openat(rootFd, name, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return -1;
    }
    return read(fd.get(), buffer, kPathBufferSize);
}

// argv[0] of the process, in `buffer` and zero-terminated there; empty when it cannot be had.
std::string_view argumentZero(int rootFd, int pid, char* buffer) {
    const ssize_t length = readEntry(rootFd, pid, "/cmdline", buffer);
    if (length <= 0) {
        return {};
    }
    const void* nul = std::memchr(buffer, '\0', static_cast<size_t>(length));
    if (nul == nullptr) {
        return {};  // longer than any path, or cut off
    }
    return std::string_view(buffer, static_cast<size_t>(static_cast<const char*>(nul) - buffer));
}

// A relative argv[0] (held in `buffer.path`) read from the process's working folder, when a
// file is there: the folder may have changed since the start, and then the name is the
// better witness. The joined path, in `buffer.path` and zero-terminated there; empty
// when there is none.
std::string_view fromWorkingFolder(int rootFd, int pid, std::string_view argument, ScanBuffer& buffer) {
    char name[32];
    entryPath(pid, "/cwd", name);
    const ssize_t length = readlinkat(rootFd, name, buffer.folder, kPathBufferSize);
    if (length <= 0 || buffer.folder[0] != '/' ||
        static_cast<size_t>(length) + 1 + argument.size() >= kPathBufferSize) {
        return {};
    }
    // Joined in place: the folder in front of the argument that `path` holds already.
    const size_t folderLength = static_cast<size_t>(length);
    std::memmove(buffer.path + folderLength + 1, argument.data(), argument.size());
    std::memcpy(buffer.path, buffer.folder, folderLength);
    buffer.path[folderLength] = '/';
    buffer.path[folderLength + 1 + argument.size()] = '\0';
    struct stat file {};
    if (stat(buffer.path, &file) != 0 || !S_ISREG(file.st_mode)) {
        return {};
    }
    return std::string_view(buffer.path, folderLength + 1 + argument.size());
}

// The real path of `folder`, absent where it cannot be resolved.
std::optional<std::string> realPathOfFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (::realpath(folder.empty() ? "/" : folder.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// Where an absolute, zero-terminated argv[0] really leads: "/Applications/./Tessarin
// 2019/..." or a path through a linked folder is compared as the folder it reaches,
// resolved as the kernel resolves it (a ".." after a link goes up from the link's target).
// Where the file is gone or a folder on the way may not be looked into, the text
// standardized: the executable's name is the witness then. The folder is resolved once for
// every process started from it, and a file in a folder that cannot be resolved cannot be
// reached either; only a file that is itself a link is resolved on its own.
std::string resolvedArgument(std::string_view argument, FolderCache& folders) {
    const std::string name = path::lastComponent(argument);
    struct stat file {};
    if (name.empty() || name == "." || name == "..") {
        char resolved[PATH_MAX];
        return lstat(argument.data(), &file) == 0 && ::realpath(argument.data(), resolved) != nullptr
                   ? std::string(resolved)
                   : path::standardize(argument);
    }
    std::string folder = path::deletingLastComponent(argument);
    auto known = folders.find(folder);
    if (known == folders.end()) {
        std::optional<std::string> real = realPathOfFolder(folder);
        known = folders.emplace(std::move(folder), std::move(real)).first;
    }
    if (!known->second || lstat(argument.data(), &file) != 0) {
        return path::standardize(argument);  // nothing there to resolve
    }
    if (S_ISLNK(file.st_mode)) {
        char resolved[PATH_MAX];
        return ::realpath(argument.data(), resolved) != nullptr ? std::string(resolved)
                                                                : path::standardize(argument);
    }
    return path::appendingComponent(*known->second, name);
}

// The executable's name that the kernel keeps, from `comm`: the name that `stat` shows
// between its brackets, followed by a newline (the name itself may hold one, and brackets
// or spaces).
std::string_view commandNameOf(int rootFd, int pid, char* buffer) {
    const ssize_t length = readEntry(rootFd, pid, "/comm", buffer);
    if (length <= 0 || buffer[length - 1] != '\n') {
        return {};
    }
    return ProcessTable::commandName(std::string_view(buffer, static_cast<size_t>(length) - 1));
}

// What can be had of a process whose `exe` link may not be read, in `entry`: the path its
// argv[0] names, and the executable's name that the kernel keeps. False when neither.
bool describeUnreadable(Scan& scan, int pid, ProcessEntry& entry) {
    ScanBuffer& buffer = scan.buffer;
    const std::string_view argument = argumentZero(scan.rootFd, pid, buffer.path);
    std::string_view started;
    if (path::isAbsolute(argument)) {
        started = argument;
    } else if (argument.find('/') != std::string_view::npos) {
        // Only a name with a "/" was run from the working folder; a bare one was looked up
        // in the PATH, which says nothing about where the file is.
        started = fromWorkingFolder(scan.rootFd, pid, argument, buffer);
    }
    if (started.empty()) {
        entry.executablePath.clear();
    } else {
        entry.executablePath = resolvedArgument(started, scan.folders);
    }
    entry.commandName.assign(commandNameOf(scan.rootFd, pid, buffer.path));
    return !entry.executablePath.empty() || !entry.commandName.empty();
}

// The entry of one process, in `entry`; false when it has none.
bool describe(Scan& scan, int pid, ProcessEntry& entry) {
    char name[32];
    entryPath(pid, "/exe", name);
    const ssize_t length = readlinkat(scan.rootFd, name, scan.buffer.path, kPathBufferSize);
    if (length < 0) {
        // A missing link means a kernel thread, a zombie or a process that has ended; any
        // other failure (another user's process) leaves a process worth a second look.
        return errno != ENOENT && describeUnreadable(scan, pid, entry);
    }
    if (static_cast<size_t>(length) >= kPathBufferSize) {
        return false;  // cut off
    }
    std::string_view path(scan.buffer.path, static_cast<size_t>(length));
    if (path.ends_with(kDeletedSuffix)) {
        path.remove_suffix(kDeletedSuffix.size());
    }
    entry.executablePath.assign(path);
    entry.commandName.clear();
    return !path.empty();
}

// The processes that the table's folder lists, in ascending order. The folder is read
// straight into a buffer on the stack: the directory stream that opendir() sets up would
// take a 32 KiB buffer from the heap and look up the folder's attributes, which for /proc
// counts every process.
std::vector<int> listedProcesses(int rootFd) {
    std::vector<int> pids;
    pids.reserve(512);
    alignas(dirent64) char entries[4096];
    ssize_t length = 0;
    while ((length = getdents64(rootFd, entries, sizeof entries)) > 0) {
        for (size_t at = 0; at < static_cast<size_t>(length);) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const int pid = pidOfEntry(entry->d_name);
            if (pid > 0) {
                pids.push_back(pid);
            }
        }
    }
    // /proc lists in order already; a test's folder may not.
    if (!std::is_sorted(pids.begin(), pids.end())) {
        std::sort(pids.begin(), pids.end());
    }
    return pids;
}

}  // namespace

bool ProcessTable::findProcess(const std::function<bool(const ProcessEntry&)>& matches) {
    const UniqueFd root(open(services()->procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        return false;
    }
    const std::vector<int> pids = listedProcesses(root.get());

    Scan scan;
    scan.rootFd = root.get();
    // One entry for the whole scan, so that its texts keep their room from process to process.
    ProcessEntry entry;
    for (const int pid : pids) {
        if (describe(scan, pid, entry) && matches(entry)) {
            return true;
        }
    }
    return false;
}

std::vector<ProcessEntry> ProcessTable::processes() {
    std::vector<ProcessEntry> entries;
    findProcess([&entries](const ProcessEntry& entry) {
        entries.push_back(entry);
        return false;
    });
    return entries;
}

std::string_view ProcessTable::commandName(std::string_view name) {
    return name.substr(0, kCommandNameLength);
}

std::optional<uint64_t> ProcessTable::startTime(int pid) {
    const std::optional<std::string> stat =
        FileManager::contentsAtPath(services()->procRoot + "/" + std::to_string(pid) + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    // The name before the fields may hold anything, ")" included: the fields follow the last.
    const size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // The fields after the name, one space apart: field 3 is the state, field 22 the start.
    std::string_view fields = std::string_view(*stat).substr(close + 1);
    for (int index = 2; index < 22; ++index) {
        const size_t space = fields.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        fields.remove_prefix(space + 1);
        if (index == 2 && (fields.starts_with("Z ") || fields.starts_with("X "))) {
            return std::nullopt;  // ended, waiting for its parent
        }
    }
    uint64_t value = 0;
    const char* end = fields.data() + fields.size();
    const auto [stop, error] = std::from_chars(fields.data(), end, value);
    if (error != std::errc() || stop == fields.data() || (stop != end && *stop != ' ' && *stop != '\n')) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform
