#include "platform/ProcessEndSignal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/FileDescriptor.h"
#include "platform/FileManager.h"

namespace platform {
namespace {

// The descriptors this process holds for its readers. They are never closed: the kernel
// closes them as the process ends, which is the moment the readers wait for. They belong
// to the process, not to whoever asked for them, since that may be gone much earlier.
std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

// By the path each was published at.
std::map<std::string, int>& held() {
    static auto* descriptors = new std::map<std::string, int>;  // outlives every static destructor
    return *descriptors;
}

bool fail(std::string* reason, const std::string& what) {
    if (reason != nullptr) {
        *reason = what + ": " + std::strerror(errno);
    }
    return false;
}

}  // namespace

bool ProcessEndSignal::publish(const std::string& path, const std::string& line, std::string* reason) {
    if (line.find('\n') != std::string::npos) {
        errno = EINVAL;
        return fail(reason, "the line holds a line feed");
    }
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && !FileManager::removeItem(path)) {
        return fail(reason, "cannot remove the old " + path);
    }
    if (mkfifo(path.c_str(), 0600) != 0) {
        return fail(reason, "cannot make " + path);
    }
    // Read-write: opening never waits for a reader, and the FIFO always has a writer while
    // the process lives, so a reader that opens it late still finds the line.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        return fail(reason, "cannot open " + path);
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != geteuid()) {
        errno = EPERM;
        return fail(reason, path + " is not the FIFO just made");
    }
    // Well below the pipe's capacity, so the write completes at once.
    if (!writeAll(fd.get(), line + "\n")) {
        return fail(reason, "cannot write to " + path);
    }
    std::lock_guard<std::mutex> lock(heldMutex());
    held()[path] = fd.release();  // an earlier one at the same path stays open until the end
    return true;
}

bool ProcessEndSignal::append(const std::string& path, const std::string& line) {
    if (line.find('\n') != std::string::npos) {
        return false;
    }
    std::lock_guard<std::mutex> lock(heldMutex());
    const auto found = held().find(path);
    return found != held().end() && writeAll(found->second, line + "\n");
}

}  // namespace platform
