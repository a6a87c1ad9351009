#include "platform/Process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/FileDescriptor.h"
#include "platform/WaitHook.h"

namespace platform::process {
namespace {

constexpr int kWaitHookIntervalMs = 20;

ExitStatus waitBlocking(pid_t pid) {
    int status = 0;
    pid_t done = -1;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    return done == pid ? ExitStatus::fromWaitStatus(status) : ExitStatus::notWaited();
}

// Sleeps until the process may have ended or the interval is over: on its process
// descriptor when there is one, else for the interval.
void pauseFor(const UniqueFd& pidDescriptor) {
    if (pidDescriptor.valid()) {
        // A process descriptor turns readable when the process ends, so the pause is cut short
        // then. The result is ignored because the caller's next waitpid() decides.
        pollfd entry{pidDescriptor.get(), POLLIN, 0};
        (void)poll(&entry, 1, kWaitHookIntervalMs);
        return;
    }
    timespec interval{0, kWaitHookIntervalMs * 1000L * 1000L};
    (void)nanosleep(&interval, nullptr);
}

}  // namespace

ExitStatus ExitStatus::fromWaitStatus(int waitStatus) {
    ExitStatus status;
    status.m_waitStatus = waitStatus;
    if (WIFEXITED(waitStatus)) {
        status.m_kind = Kind::Exited;
        status.m_code = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        status.m_kind = Kind::Killed;
        status.m_code = WTERMSIG(waitStatus);
    }
    return status;
}

ExitStatus waitFor(pid_t pid, const std::function<void()>& whileWaiting) {
    // waitpid() reads 0 and below as "any child of a group": never wait for another child.
    if (pid <= 0) {
        return ExitStatus::notWaited();
    }
    if (!whileWaiting) {
        return waitBlocking(pid);
    }
    UniqueFd pidDescriptor;
#ifdef SYS_pidfd_open
    // Where the kernel lacks this call it returns -1, and the pauses fall back to nanosleep().
    pidDescriptor.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#endif
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs; that and EINTR both lead on to the
        // callback and another round.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return ExitStatus::fromWaitStatus(status);
        }
        if (done < 0 && errno != EINTR) {
            return ExitStatus::notWaited();
        }
        whileWaiting();
        pauseFor(pidDescriptor);
    }
}

ExitStatus waitFor(pid_t pid) {
    if (!hasWaitHook()) {
        return waitFor(pid, {});
    }
    return waitFor(pid, [] { runWaitHook(); });
}

DefaultChildSignal::DefaultChildSignal() {
    // Looked at first: where it already is the default (with children left to be waited
    // for), nothing is changed and nothing needs to come back.
    if (sigaction(SIGCHLD, nullptr, &m_previous) == 0 && m_previous.sa_handler == SIG_DFL &&
        (m_previous.sa_flags & (SA_SIGINFO | SA_NOCLDWAIT)) == 0) {
        return;
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    m_changed = sigaction(SIGCHLD, &defaultAction, &m_previous) == 0;
}

DefaultChildSignal::~DefaultChildSignal() {
    if (m_changed) {
        (void)sigaction(SIGCHLD, &m_previous, nullptr);
    }
}

}  // namespace platform::process
