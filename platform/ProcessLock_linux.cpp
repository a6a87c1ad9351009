/*
 * Opens the folder, looks up its device and inode in a process-wide map, and tries a non-blocking
 * flock only when the map has no entry. On success the descriptor is released into the map, which
 * keeps it open and so keeps the lock.
 */
#include "platform/ProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

// The folders locked, by device and inode, with the descriptor that holds each. They are
// never closed: the process's end lets them go.
std::map<std::pair<dev_t, ino_t>, int>& held() {
    static auto* locks = new std::map<std::pair<dev_t, ino_t>, int>;  // outlives every static destructor
    return *locks;
}

}  // namespace

ProcessLockResult holdFolderLock(const std::string& path, std::string* reason) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || fstat(fd.get(), &info) != 0) {
        if (reason != nullptr) {
            *reason = "cannot open " + path + ": " + std::strerror(errno);
        }
        return ProcessLockResult::Failed;
    }
    // Covers look-up, flock and insertion together. Otherwise two threads could both miss the map,
    // and the slower one would report HeldByAnother about its own process.
    std::lock_guard<std::mutex> lock(heldMutex());
    // A flock belongs to one open of the folder, so the descriptor just opened would conflict with
    // the one kept earlier.
    if (held().count({info.st_dev, info.st_ino}) != 0) {
        return ProcessLockResult::Held;
    }
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            return ProcessLockResult::HeldByAnother;
        }
        if (reason != nullptr) {
            *reason = "cannot lock " + path + ": " + std::strerror(errno);
        }
        return ProcessLockResult::Failed;
    }
    held()[{info.st_dev, info.st_ino}] = fd.release();
    return ProcessLockResult::Held;
}

}  // namespace platform
