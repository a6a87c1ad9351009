#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/ArgumentVector.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/Process.h"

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

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void runChild(const char* path, char* const* argv, char* const* envp, int stdinFd, int stdoutFd,
                           int statusFd) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        (void)sigaction(signal, &defaultAction, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);

    int error = 0;
    if (dup2(stdinFd, STDIN_FILENO) < 0 || (stdoutFd >= 0 && dup2(stdoutFd, STDOUT_FILENO) < 0)) {
        error = errno;
    } else {
        // Whatever the parent left inheritable stays with the parent.
        (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(path, argv, envp);
        error = errno;
    }
    ssize_t ignored = write(statusFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

}  // namespace

OSStatus start(const std::string& path, const std::vector<std::string>& argv,
               std::optional<std::string_view> input, pid_t& pid, int outputFd) {
    pid = -1;
    if (path.empty() || argv.empty()) {
        return errAuthorizationToolExecuteFailure;
    }
    if (input && input->size() > kMaxInput) {
        return errAuthorizationInternal;
    }

    // Everything the child needs is built before fork.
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
    } else {
        stdinFd.reset(aboveStandardStreams(open("/dev/null", O_RDONLY | O_CLOEXEC)));
        if (stdinFd.get() < 0) {
            return errAuthorizationInternal;
        }
    }

    // A copy above the standard streams, so that placing the child's standard input cannot
    // overwrite it and placing it clears its close-on-exec flag.
    UniqueFd stdoutFd;
    if (outputFd >= 0) {
        stdoutFd.reset(fcntl(outputFd, F_DUPFD_CLOEXEC, 3));
        if (stdoutFd.get() < 0) {
            return errAuthorizationInternal;
        }
    }

    UniqueFd statusRead;
    UniqueFd statusWrite;
    if (!makePipe(statusRead, statusWrite)) {
        return errAuthorizationInternal;
    }

    const pid_t child = fork();
    if (child < 0) {
        log("Cannot start %@: %@", {path, std::strerror(errno)});
        return errAuthorizationInternal;
    }
    if (child == 0) {
        runChild(path.c_str(), args.data(), envp, stdinFd.get(), stdoutFd.get(), statusWrite.get());
    }
    statusWrite.reset();
    stdinFd.reset();
    stdoutFd.reset();

    // The status pipe closes without a word when exec succeeds.
    int childError = 0;
    ssize_t got;
    do {
        got = read(statusRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        (void)process::waitFor(child);
        log("Cannot run %@: %@", {path, std::strerror(childError)});
        return errAuthorizationToolExecuteFailure;
    }
    pid = child;
    return errAuthorizationSuccess;
}

}  // namespace platform::spawn
