#include "platform/ProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

// A folder locked, by device and inode, with the descriptor that holds it. It is never
// closed: the process's end lets it go.
struct HeldFolder {
    dev_t device;
    ino_t inode;
    int fd;
};

// A run holds one folder, a test process a few: a list is searched faster than a tree.
std::vector<HeldFolder>& held() {
    static auto* locks = new std::vector<HeldFolder>;  // outlives every static destructor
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
    std::lock_guard<std::mutex> lock(heldMutex());
    const auto isThisFolder = [&info](const HeldFolder& folder) {
        return folder.device == info.st_dev && folder.inode == info.st_ino;
    };
    if (std::any_of(held().begin(), held().end(), isThisFolder)) {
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
    held().push_back(HeldFolder{info.st_dev, info.st_ino, fd.release()});
    return ProcessLockResult::Held;
}

}  // namespace platform
