// The one wait for a child: how that very process ended, the same whether the wait blocks
// or calls a hook meanwhile, and unharmed by signals that interrupt it.
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace {

using platform::process::ExitStatus;
using Kind = ExitStatus::Kind;

// A child that sleeps `delayMs`, then ends: with the exit code `ending`, or killed by
// signal -`ending` when that is negative.
pid_t startChild(int ending, long delayMs = 0) {
    const pid_t child = fork();
    if (child == 0) {
        timespec delay{delayMs / 1000, (delayMs % 1000) * 1000L * 1000L};
        (void)nanosleep(&delay, nullptr);
        if (ending < 0) {
            (void)kill(getpid(), -ending);
        }
        _exit(ending < 0 ? 127 : ending);
    }
    return child;
}

pid_t reapedChild() {
    const pid_t child = startChild(0);
    (void)waitpid(child, nullptr, 0);
    return child;
}

struct Case {
    const char* name;
    std::function<pid_t()> process;
    Kind kind;
    int code;
    std::optional<int> waitStatus;
};

TEST(ProcessTest, TellsHowThatVeryProcessEnded) {
    const std::vector<Case> cases = {
        {"exit 0", [] { return startChild(0, 20); }, Kind::Exited, 0, 0},
        {"exit 3", [] { return startChild(3, 20); }, Kind::Exited, 3, 3 << 8},
        {"killed by SIGKILL", [] { return startChild(-SIGKILL, 20); }, Kind::Killed, SIGKILL, SIGKILL},
        {"init, never our child", [] { return pid_t{1}; }, Kind::NotWaited, -1, std::nullopt},
        {"a child already reaped", reapedChild, Kind::NotWaited, -1, std::nullopt},
    };
    for (const Case& row : cases) {
        for (const bool withHook : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (withHook ? ", with a hook" : ", blocking"));
            int calls = 0;
            const std::function<void()> hook = [&calls] { ++calls; };
            const pid_t pid = row.process();
            ASSERT_GT(pid, 0);
            const ExitStatus status = platform::process::waitFor(pid, withHook ? hook : nullptr);
            EXPECT_EQ(status.kind(), row.kind);
            EXPECT_EQ(status.code(), row.code);
            EXPECT_EQ(status.waitStatus(), row.waitStatus);
            EXPECT_EQ(status.exitedWith(0), row.kind == Kind::Exited && row.code == 0);
            if (row.kind == Kind::NotWaited) {
                EXPECT_EQ(calls, 0) << "nothing to wait for: no hook";
            }
        }
    }
}

// waitpid() reads 0 and -1 as "any child"; the wait must not take another child's end.
TEST(ProcessTest, NeverTakesAnotherChildsEnd) {
    const pid_t decoy = startChild(4);
    ASSERT_GT(decoy, 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(decoy), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
    for (const pid_t pid : {0, -1}) {
        EXPECT_EQ(platform::process::waitFor(pid, nullptr).kind(), Kind::NotWaited) << pid;
        EXPECT_EQ(platform::process::waitFor(pid, [] {}).kind(), Kind::NotWaited) << pid;
    }
    int status = 0;
    EXPECT_EQ(waitpid(decoy, &status, 0), decoy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
}

// The child ends only once the hook has run three times, so the wait can only return
// after calling it; an alarm kills a child that waits in vain.
TEST(ProcessTest, CallsTheHookWhileTheChildLives) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[1]);
        alarm(10);
        char byte = 0;
        _exit(read(ends[0], &byte, 1) == 1 ? 7 : 1);
    }
    close(ends[0]);
    int calls = 0;
    const ExitStatus status = platform::process::waitFor(child, [&] {
        if (++calls == 3) {
            EXPECT_EQ(write(ends[1], "x", 1), 1);
        }
    });
    close(ends[1]);
    EXPECT_TRUE(status.exitedWith(7)) << status.code();
    EXPECT_GE(calls, 3);
}

int g_interruptions = 0;
void countInterruption(int) {
    ++g_interruptions;
}

// A handler without SA_RESTART makes waitpid() and the sleeps between hook calls fail
// with EINTR again and again; the answer is still the child's own.
TEST(ProcessTest, InterruptedWaitsGoOn) {
    struct sigaction action {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    const itimerval often{{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &often, nullptr), 0);
    for (const bool withHook : {false, true}) {
        g_interruptions = 0;
        const pid_t child = startChild(5, 80);
        ASSERT_GT(child, 0);
        const ExitStatus status =
            platform::process::waitFor(child, withHook ? [] {} : std::function<void()>());
        EXPECT_TRUE(status.exitedWith(5)) << withHook;
        EXPECT_GT(g_interruptions, 0) << "the wait was interrupted";
    }
    const itimerval off{};
    (void)setitimer(ITIMER_REAL, &off, nullptr);
    (void)sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
