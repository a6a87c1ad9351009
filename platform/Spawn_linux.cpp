#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/ArgumentVector.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"

namespace platform::spawn {
namespace {

// Our descriptors stay clear of 0..2, so that placing the child's standard input can
// never overwrite one of them, even when the parent runs with a standard stream closed.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.reset(aboveStandardStreams(fds[0]));
    writeEnd.reset(aboveStandardStreams(fds[1]));
    return readEnd.get() >= 0 && writeEnd.get() >= 0;
}

// /dev/null for the children's standard input, opened once rather than for each child,
// above the standard streams and closed on exec. Looked at before each use, so that a
// descriptor that something else closed (and whose number went to another file) is never
// handed on: then it is opened again. -1 when it cannot be opened.
int nullInput() {
    static std::mutex mutex;
    static UniqueFd kept;
    static struct stat keptInfo {};
    const std::lock_guard<std::mutex> lock(mutex);
    struct stat info {};
    if (kept.valid() && fstat(kept.get(), &info) == 0 && info.st_dev == keptInfo.st_dev &&
        info.st_ino == keptInfo.st_ino && S_ISCHR(info.st_mode)) {
        return kept.get();
    }
    (void)kept.release();  // no longer ours, if it ever was
    UniqueFd opened(aboveStandardStreams(open("/dev/null", O_RDONLY | O_CLOEXEC)));
    if (!opened.valid() || fstat(opened.get(), &keptInfo) != 0) {
        return -1;
    }
    kept = std::move(opened);
    return kept.get();
}

// What the child gets besides its descriptors: every signal at its default action and none
// blocked, whatever the parent set up (its SIGCHLD handler, an ignored SIGPIPE). The same
// for every child: made once.
class SpawnAttributes {
public:
    SpawnAttributes() {
        m_ready = posix_spawnattr_init(&m_attributes) == 0;
        if (!m_ready) {
            return;
        }
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        m_ready =
            posix_spawnattr_setsigdefault(&m_attributes, &all) == 0 &&
            posix_spawnattr_setsigmask(&m_attributes, &none) == 0 &&
            posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }
    ~SpawnAttributes() { (void)posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ready() const { return m_ready; }
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
    bool m_ready = false;
};

// The child's standard input and output placed, and nothing else of ours inherited.
class SpawnDescriptors {
public:
    SpawnDescriptors(int stdinFd, int stdoutFd, int stderrFd, int workingFolderFd) {
        m_ready = posix_spawn_file_actions_init(&m_actions) == 0;
        if (!m_ready) {
            return;
        }
        // First, while the folder's descriptor is still open in the child.
        m_ready =
            (workingFolderFd < 0 ||
             posix_spawn_file_actions_addfchdir_np(&m_actions, workingFolderFd) == 0) &&
            posix_spawn_file_actions_adddup2(&m_actions, stdinFd, STDIN_FILENO) == 0 &&
            (stdoutFd < 0 || posix_spawn_file_actions_adddup2(&m_actions, stdoutFd, STDOUT_FILENO) == 0) &&
            (stderrFd < 0 || posix_spawn_file_actions_adddup2(&m_actions, stderrFd, STDERR_FILENO) == 0) &&
            posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) == 0;
    }
    ~SpawnDescriptors() { (void)posix_spawn_file_actions_destroy(&m_actions); }
    SpawnDescriptors(const SpawnDescriptors&) = delete;
    SpawnDescriptors& operator=(const SpawnDescriptors&) = delete;

    bool ready() const { return m_ready; }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ready = false;
};

// The file actions for the descriptors of the child started last, kept for the next one
// that gets the same numbers (as a run's tools do, one after another): making them asks
// the kernel for the descriptor limit at each step. One set per thread.
const SpawnDescriptors* descriptorsFor(int stdinFd, int stdoutFd, int stderrFd, int workingFolderFd) {
    struct Kept {
        std::array<int, 4> fds;
        std::unique_ptr<SpawnDescriptors> descriptors;
    };
    thread_local Kept kept{{-1, -1, -1, -1}, nullptr};
    const std::array<int, 4> fds{stdinFd, stdoutFd, stderrFd, workingFolderFd};
    if (!kept.descriptors || kept.fds != fds) {
        kept.descriptors.reset();
        auto made = std::make_unique<SpawnDescriptors>(stdinFd, stdoutFd, stderrFd, workingFolderFd);
        if (!made->ready()) {
            return nullptr;
        }
        kept = {fds, std::move(made)};
    }
    return kept.descriptors.get();
}

// A copy above the standard streams of `fd` when it is one of them, so that placing the
// child's standard input cannot overwrite it and placing it clears its close-on-exec flag
// (dup2 onto itself would leave the flag); any other is placed as it is. False when no
// copy could be made.
bool placeable(int fd, UniqueFd& copy, int& placed) {
    placed = fd;
    if (fd < 0 || fd > STDERR_FILENO) {
        return true;
    }
    copy.reset(fcntl(fd, F_DUPFD_CLOEXEC, 3));
    placed = copy.get();
    return copy.valid();
}

// posix_spawn reports in one number both a child that could not be made and a program
// that could not be run in it (the child is reaped then); these are the former.
bool noChildMade(int error) {
    return error == EAGAIN || error == ENOMEM || error == ENOSYS;
}

}  // namespace

OSStatus start(const std::string& path, const std::vector<std::string>& argv,
               std::optional<std::string_view> input, pid_t& pid, const ChildSetup& setup) {
    pid = -1;
    if (path.empty() || argv.empty()) {
        return errAuthorizationToolExecuteFailure;
    }
    if (input && input->size() > kMaxInput) {
        return errAuthorizationInternal;
    }

    const ArgumentVector args(argv);
    char* envp[] = {const_cast<char*>(kCleanPath), nullptr};

    UniqueFd stdinFd;
    if (input) {
        UniqueFd readEnd;
        UniqueFd writeEnd;
        if (!makePipe(readEnd, writeEnd) || !writeAll(writeEnd.get(), *input)) {
            return errAuthorizationInternal;
        }
        // The write end is closed before the child exists: it reads the bytes, then the end.
        writeEnd.reset();
        stdinFd = std::move(readEnd);
    } else if (setup.inputFd >= 0) {
        stdinFd.reset(fcntl(setup.inputFd, F_DUPFD_CLOEXEC, 3));
        if (stdinFd.get() < 0) {
            return errAuthorizationInternal;
        }
    }
    const int inputFd = stdinFd.valid() ? stdinFd.get() : nullInput();
    if (inputFd < 0) {
        return errAuthorizationInternal;
    }

    UniqueFd stdoutCopy;
    UniqueFd stderrCopy;
    int stdoutFd = -1;
    int stderrFd = -1;
    if (!placeable(setup.outputFd, stdoutCopy, stdoutFd) || !placeable(setup.errorFd, stderrCopy, stderrFd)) {
        return errAuthorizationInternal;
    }

    // posix_spawn starts the child without copying our address space (a fork of this
    // process would map all its libraries again just to exec), and waits until the
    // child has run the program or failed to.
    static const SpawnAttributes attributes;
    const SpawnDescriptors* descriptors = descriptorsFor(inputFd, stdoutFd, stderrFd, setup.workingFolderFd);
    if (!attributes.ready() || descriptors == nullptr) {
        return errAuthorizationInternal;
    }
    pid_t child = -1;
    const int error =
        posix_spawn(&child, path.c_str(), descriptors->get(), attributes.get(), args.data(), envp);
    if (error != 0) {
        if (noChildMade(error)) {
            log("Cannot start %@: %@", {path, std::strerror(error)});
            return errAuthorizationInternal;
        }
        log("Cannot run %@: %@", {path, std::strerror(error)});
        return errAuthorizationToolExecuteFailure;
    }
    pid = child;
    return errAuthorizationSuccess;
}

namespace {

// The file that the last capture for one tool waited for left behind, for the next one.
thread_local UniqueFd t_spareCapture;

// `fd` with nothing in it and its offset at the start; false when it cannot be made so.
bool emptied(int fd) {
    const off_t size = lseek(fd, 0, SEEK_END);
    return size == 0 || (size > 0 && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
}

}  // namespace

OutputCapture::OutputCapture(Writers writers) : m_writers(writers) {
    if (writers == Writers::OneToolWaitedFor && t_spareCapture.valid()) {
        UniqueFd spare = std::move(t_spareCapture);
        if (emptied(spare.get())) {
            m_fd = std::move(spare);
            return;
        }
    }
    m_fd.reset(aboveStandardStreams(memfd_create("tool-output", MFD_CLOEXEC)));
}

OutputCapture::~OutputCapture() {
    if (m_writers == Writers::OneToolWaitedFor && m_fd.valid() && !t_spareCapture.valid()) {
        t_spareCapture = std::move(m_fd);
    }
}

std::optional<std::string> OutputCapture::bytes(size_t limit) const {
    if (!m_fd.valid() || limit == SIZE_MAX) {
        return std::nullopt;
    }
    // One byte more than the limit shows a longer text.
    std::string text(limit + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t part = pread(m_fd.get(), text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            return std::nullopt;
        }
        if (part == 0) {
            break;
        }
        got += static_cast<size_t>(part);
    }
    if (got > limit) {
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

std::vector<std::string> OutputCapture::lines(size_t limit) const {
    std::vector<std::string> out;
    if (!m_fd.valid()) {
        return out;
    }
    // Most tools say nothing or a line or two: a small buffer first, the whole room only
    // when that fills up.
    char small[4096];
    std::string_view text;
    std::string large;
    const size_t first = std::min(limit, sizeof small);
    const ssize_t got = pread(m_fd.get(), small, first, 0);
    if (got >= 0 && static_cast<size_t>(got) < first) {
        text = std::string_view(small, static_cast<size_t>(got));
    } else if (got > 0) {
        large.assign(limit, '\0');
        const ssize_t all = pread(m_fd.get(), large.data(), limit, 0);
        large.resize(all > 0 ? static_cast<size_t>(all) : 0);
        text = large;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            out.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

std::vector<std::string> OutputCapture::log(const std::string& name) const {
    std::vector<std::string> said = lines();
    for (const std::string& line : said) {
        platform::log("%@: %@", {name, line});
    }
    return said;
}

}  // namespace platform::spawn
