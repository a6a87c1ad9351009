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
#include <sstream>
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

// argv[0] of the process, in `buffer`; empty when it cannot be had.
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

// A relative argv[0] read from the process's working folder, when a file is there: the
// folder may have changed since the start, and then the name is the better witness.
std::optional<std::string> fromWorkingFolder(int rootFd, int pid, std::string_view argument,
                                             ScanBuffer& buffer) {
    char name[32];
    entryPath(pid, "/cwd", name);
    const ssize_t length = readlinkat(rootFd, name, buffer.folder, kPathBufferSize);
    if (length <= 0 || buffer.folder[0] != '/' ||
        static_cast<size_t>(length) + 1 + argument.size() >= kPathBufferSize) {
        return std::nullopt;
    }
    // Joined in place: the folder in front of the argument that `path` holds already.
    const size_t folderLength = static_cast<size_t>(length);
    std::memmove(buffer.path + folderLength + 1, argument.data(), argument.size());
    std::memcpy(buffer.path, buffer.folder, folderLength);
    buffer.path[folderLength] = '/';
    buffer.path[folderLength + 1 + argument.size()] = '\0';
    struct stat file {};
    if (stat(buffer.path, &file) != 0 || !S_ISREG(file.st_mode)) {
        return std::nullopt;
    }
    return std::string(buffer.path, folderLength + 1 + argument.size());
}

// The real paths of the folders that argv[0]s name, as far as a scan has resolved them:
// many processes start from the same few folders.
using FolderCache = std::unordered_map<std::string, std::optional<std::string>>;

// Where an argv[0] that names a path really leads: "/Applications/./Tessarin 2019/..." or a
// path through a linked folder is compared as the folder it reaches, resolved as the
// kernel resolves it (a ".." after a link goes up from the link's target). Where the file
// is gone or a folder on the way may not be looked into, the text standardized: the
// executable's name is the witness then. The folder is resolved once for every process
// started from it; only a file that is itself a link is resolved on its own.
std::string resolvedArgument(const std::string& argument, FolderCache& folders) {
    char resolved[PATH_MAX];
    const std::string folder = path::deletingLastComponent(argument);
    const std::string name = path::lastComponent(argument);
    struct stat file {};
    if (lstat(argument.c_str(), &file) != 0) {
        return path::standardize(argument);  // nothing there to resolve
    }
    if (S_ISLNK(file.st_mode) || name.empty() || name == "." || name == "..") {
        return ::realpath(argument.c_str(), resolved) != nullptr ? std::string(resolved)
                                                                 : path::standardize(argument);
    }
    auto [known, added] = folders.try_emplace(folder);
    if (added && ::realpath(folder.empty() ? "/" : folder.c_str(), resolved) != nullptr) {
        known->second = std::string(resolved);
    }
    if (!known->second) {
        return path::standardize(argument);
    }
    return path::appendingComponent(*known->second, name);
}

// The executable's name that the kernel keeps, from the `stat` line: between the first
// "(" and the last ")", as the name itself may hold either.
std::string_view commandNameOf(int rootFd, int pid, char* buffer) {
    const ssize_t length = readEntry(rootFd, pid, "/stat", buffer);
    if (length <= 0) {
        return {};
    }
    const std::string_view line(buffer, static_cast<size_t>(length));
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
        return {};
    }
    return ProcessTable::commandName(line.substr(open + 1, close - open - 1));
}

// What can be had of a process whose `exe` link may not be read: the path its argv[0]
// names, and the executable's name that the kernel keeps.
void describeUnreadable(int rootFd, int pid, ScanBuffer& buffer, FolderCache& folders,
                        std::vector<ProcessEntry>& entries) {
    const std::string_view argument = argumentZero(rootFd, pid, buffer.path);
    std::optional<std::string> started;
    if (path::isAbsolute(argument)) {
        started = std::string(argument);
    } else if (argument.find('/') != std::string_view::npos) {
        // Only a name with a "/" was run from the working folder; a bare one was looked up
        // in the PATH, which says nothing about where the file is.
        started = fromWorkingFolder(rootFd, pid, argument, buffer);
    }
    ProcessEntry entry;
    if (started) {
        entry.executablePath = resolvedArgument(*started, folders);
    }
    entry.commandName = std::string(commandNameOf(rootFd, pid, buffer.path));
    if (!entry.executablePath.empty() || !entry.commandName.empty()) {
        entries.push_back(std::move(entry));
    }
}

// Adds the entry of one process, if it has one.
void describe(int rootFd, int pid, ScanBuffer& buffer, FolderCache& folders,
              std::vector<ProcessEntry>& entries) {
    char name[32];
    entryPath(pid, "/exe", name);
    const ssize_t length = readlinkat(rootFd, name, buffer.path, kPathBufferSize);
    if (length < 0) {
        // A missing link means a kernel thread, a zombie or a process that has ended; any
        // other failure (another user's process) leaves a process worth a second look.
        if (errno != ENOENT) {
            describeUnreadable(rootFd, pid, buffer, folders, entries);
        }
        return;
    }
    if (static_cast<size_t>(length) >= kPathBufferSize) {
        return;  // cut off
    }
    std::string_view path(buffer.path, static_cast<size_t>(length));
    if (path.ends_with(kDeletedSuffix)) {
        path.remove_suffix(kDeletedSuffix.size());
    }
    if (!path.empty()) {
        entries.push_back(ProcessEntry{std::string(path), {}});
    }
}

}  // namespace

std::vector<ProcessEntry> ProcessTable::processes() {
    std::vector<ProcessEntry> entries;
    DIR* dir = opendir(services()->procRoot.c_str());
    if (dir == nullptr) {
        return entries;
    }
    std::vector<int> pids;
    pids.reserve(512);
    while (const dirent* entry = readdir(dir)) {
        const int pid = pidOfEntry(entry->d_name);
        if (pid > 0) {
            pids.push_back(pid);
        }
    }
    // /proc lists in order already; a test's folder may not.
    if (!std::is_sorted(pids.begin(), pids.end())) {
        std::sort(pids.begin(), pids.end());
    }

    const int rootFd = dirfd(dir);
    entries.reserve(pids.size());
    ScanBuffer buffer;
    FolderCache folders;
    for (const int pid : pids) {
        describe(rootFd, pid, buffer, folders, entries);
    }
    closedir(dir);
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
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index == 3 && (field == "Z" || field == "X")) {
            return std::nullopt;  // ended, waiting for its parent
        }
        if (index == 22) {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
            return end != field.c_str() && *end == '\0' ? std::optional<uint64_t>(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace platform
