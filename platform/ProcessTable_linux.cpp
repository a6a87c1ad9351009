#include "platform/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr size_t kPathBufferSize = 4096;
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string& procRoot() {
    static std::string root = "/proc";
    return root;
}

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

// argv[0] of the process when it is an absolute path; empty otherwise.
std::string_view absoluteArgumentZero(int rootFd, int pid, char* buffer) {
    char name[32];
    entryPath(pid, "/cmdline", name);
    const int fd = openat(rootFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const ssize_t length = read(fd, buffer, kPathBufferSize);
    close(fd);
    if (length <= 0 || buffer[0] != '/') {
        return {};
    }
    const void* nul = std::memchr(buffer, '\0', static_cast<size_t>(length));
    if (nul == nullptr) {
        return {};  // longer than any path, or cut off
    }
    return std::string_view(buffer, static_cast<size_t>(static_cast<const char*>(nul) - buffer));
}

// The executable's path for one process, in `buffer`; empty when it cannot be had.
std::string_view executableOf(int rootFd, int pid, char* buffer) {
    char name[32];
    entryPath(pid, "/exe", name);
    const ssize_t length = readlinkat(rootFd, name, buffer, kPathBufferSize);
    if (length < 0) {
        // Only a link that exists but may not be read is worth the second look; a missing
        // one means a kernel thread or a process that has ended.
        return errno == EACCES || errno == EPERM ? absoluteArgumentZero(rootFd, pid, buffer)
                                                 : std::string_view();
    }
    if (static_cast<size_t>(length) >= kPathBufferSize) {
        return {};  // cut off
    }
    std::string_view path(buffer, static_cast<size_t>(length));
    if (path.ends_with(kDeletedSuffix)) {
        path.remove_suffix(kDeletedSuffix.size());
    }
    return path;
}

}  // namespace

std::vector<std::string> ProcessTable::executablePaths() {
    std::vector<std::string> paths;
    DIR* dir = opendir(procRoot().c_str());
    if (dir == nullptr) {
        return paths;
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
    paths.reserve(pids.size());
    char buffer[kPathBufferSize];
    for (const int pid : pids) {
        const std::string_view path = executableOf(rootFd, pid, buffer);
        if (!path.empty()) {
            paths.emplace_back(path);
        }
    }
    closedir(dir);
    return paths;
}

void ProcessTable::setProcRootForTesting(const std::string& root) {
    procRoot() = root.empty() ? "/proc" : root;
}

}  // namespace platform
