// How a child process ended, and the one way to wait for it: for that very process, again
// after an interruption, with the wait hook run meanwhile when one is installed.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <optional>

namespace platform::process {

class ExitStatus {
public:
    enum class Kind {
        Exited,     // it ended by itself, with an exit code
        Killed,     // a signal ended it
        NotWaited,  // it could not be waited for: not a child of ours, or already reaped
    };

    // From a status as waitpid() reports it for a process that ended.
    static ExitStatus fromWaitStatus(int waitStatus);
    static ExitStatus notWaited() { return ExitStatus(); }

    Kind kind() const { return m_kind; }
    // The exit code when it exited, the signal's number when it was killed, else -1.
    int code() const { return m_code; }
    bool exitedWith(int code) const { return m_kind == Kind::Exited && m_code == code; }
    // The status as waitpid() reported it, for a caller that keeps a rule of its own on
    // it; absent when the process could not be waited for.
    std::optional<int> waitStatus() const { return m_waitStatus; }

private:
    Kind m_kind = Kind::NotWaited;
    int m_code = -1;
    std::optional<int> m_waitStatus;
};

// Waits for the child `pid` to end. While it runs, `whileWaiting` is called about every
// 20 ms, sleeping between calls on a process descriptor where the kernel offers one, so
// that the end is seen at once; without it the wait simply blocks.
ExitStatus waitFor(pid_t pid, const std::function<void()>& whileWaiting);
// The same, calling the installed wait hook (WaitHook.h) when there is one.
ExitStatus waitFor(pid_t pid);

// SIGCHLD has its default disposition while this lives, so that a child can be waited
// for even where the process ignores it (the kernel then reaps children itself); the
// disposition it had comes back in every case.
class DefaultChildSignal {
public:
    DefaultChildSignal();
    ~DefaultChildSignal();
    DefaultChildSignal(const DefaultChildSignal&) = delete;
    DefaultChildSignal& operator=(const DefaultChildSignal&) = delete;

private:
    struct sigaction m_previous {};
    bool m_changed = false;
};

}  // namespace platform::process
