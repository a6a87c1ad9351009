// The privileged-command runner, seen through the receipt step: real short programs
// stand in for the tool, and the answer must reflect how that very process ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "EngineFixture.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/AuthorizationBackend.h"
#include "platform/Services.h"
#include "platform/Spawn.h"
#include "support/TestAuthorizationBackend.h"

namespace {

using Strings = std::vector<std::string>;

// Runs `program` in place of whatever tool it is asked for, unprivileged.
class StandInBackend final : public platform::AuthorizationBackend {
public:
    Strings program;
    Strings tools;

    platform::OSStatus grant(platform::AuthorizationSession& session, std::optional<platform::Credentials>,
                             platform::AuthorizationFlags) override {
        session.granted = true;
        return platform::errAuthorizationSuccess;
    }
    platform::OSStatus execute(platform::AuthorizationSession&, const std::string& tool, const Strings&,
                               pid_t& pid, const platform::spawn::ChildSetup& setup) override {
        tools.push_back(tool);
        return platform::spawn::start(program.at(0), program, std::nullopt, pid, setup);
    }
};

void countingHandler(int) {}

class RunnerTest : public ::testing::Test {
protected:
    ~RunnerTest() override {
        free();
        signal(SIGCHLD, SIG_DFL);
    }

    // A new handle on `backend`, which the handle keeps.
    void use(std::shared_ptr<platform::AuthorizationBackend> backend) {
        free();
        const platform::ScopedServices installed({.authorizationBackend = std::move(backend)});
        platform::AuthorizationItem right{platform::kAuthorizationRightAdmin, 0, nullptr, 0};
        platform::AuthorizationRights rights{1, &right};
        ASSERT_EQ(platform::AuthorizationCreate(&rights, nullptr, 19, &m_handle),
                  platform::errAuthorizationSuccess);
    }
    void free() {
        if (m_handle != nullptr) {
            platform::AuthorizationFree(m_handle, platform::kAuthorizationFlagDefaults);
            m_handle = nullptr;
        }
    }
    int32_t run() { return m_job->removeReceipt("com.orvane.tessarin2019.app", &m_handle); }
    std::shared_ptr<StandInBackend> standIn(Strings program) {
        auto backend = std::make_shared<StandInBackend>();
        backend->program = std::move(program);
        use(backend);
        return backend;
    }

    enginetest::ProductFolder m_folder;
    std::unique_ptr<TsUninstallImp> m_job = std::make_unique<TsUninstallImp>();
    platform::AuthorizationRef m_handle = nullptr;
};

// The previous SIGCHLD disposition comes back, and the ignoring one must not make the
// child's end vanish before the runner sees it.
TEST_F(RunnerTest, AnswersByHowTheToolEndedAndRestoresSigchld) {
    struct Case {
        const char* name;
        Strings program;  // empty: the recording backend's own child
        int exitStatus;   // for the recording backend: exit code, or -signal
        platform::OSStatus executeStatus;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"a program that exits with 0", {"/bin/sh", "-c", "exit 0"}, 0, 0, kUninstallDone},
        {"a program that exits with 1", {"/bin/sh", "-c", "exit 1"}, 0, 0, kUninstallCommandFailed},
        {"a program killed by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, 0, 0, kUninstallCommandFailed},
        {"a program that cannot start", {"/nonexistent/tool"}, 0, 0, kUninstallCommandFailed},
        {"a recorded command that exits with 0", {}, 0, 0, kUninstallDone},
        {"a recorded command that exits with 3", {}, 3, 0, kUninstallCommandFailed},
        {"a recorded command killed by SIGKILL", {}, -SIGKILL, 0, kUninstallCommandFailed},
        {"a refused start", {}, 0, platform::errAuthorizationToolExecuteFailure, kUninstallCommandFailed},
    };
    for (const Case& row : cases) {
        for (const sighandler_t before : {SIG_IGN, &countingHandler, SIG_DFL}) {
            SCOPED_TRACE(row.name + std::string(before == SIG_IGN   ? ", SIGCHLD ignored"
                                                : before == SIG_DFL ? ", SIGCHLD default"
                                                                    : ", SIGCHLD handled"));
            if (row.program.empty()) {
                auto backend = std::make_shared<testsupport::TestAuthorizationBackend>();
                backend->executeStatus = row.executeStatus;
                backend->exitStatusFor = [&row](const auto&) { return row.exitStatus; };
                use(backend);
            } else {
                standIn(row.program);
            }
            signal(SIGCHLD, before);
            EXPECT_EQ(run(), row.expected);
            struct sigaction after {};
            sigaction(SIGCHLD, nullptr, &after);
            EXPECT_EQ(after.sa_handler, before);
        }
    }
}

// Another child of ours that has already ended must not be taken for the tool.
TEST_F(RunnerTest, WaitsForTheToolItselfAndLeavesOtherChildrenAlone) {
    for (const auto& [decoyExit, toolProgram, expected] :
         {std::tuple{0, Strings{"/bin/sh", "-c", "sleep 0.05; exit 1"}, kUninstallCommandFailed},
          std::tuple{1, Strings{"/bin/sh", "-c", "sleep 0.05; exit 0"}, kUninstallDone}}) {
        const pid_t decoy = fork();
        ASSERT_GE(decoy, 0);
        if (decoy == 0) {
            _exit(decoyExit);
        }
        siginfo_t info{};
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(decoy), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped
        standIn(toolProgram);
        EXPECT_EQ(run(), expected);
        int status = -1;
        EXPECT_EQ(waitpid(decoy, &status, 0), decoy);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == decoyExit);
    }
}

TEST_F(RunnerTest, RunsTheWaitHookWhileTheToolRuns) {
    int calls = 0;
    const platform::ScopedServices hook({.waitHook = [&calls] { ++calls; }});
    const auto backend = standIn({"/bin/sleep", "0.2"});
    EXPECT_EQ(run(), kUninstallDone);
    EXPECT_EQ(backend->tools, Strings{"/usr/sbin/pkgutil"});
    // About one call per 20 ms; the bound leaves room for a slow machine.
    EXPECT_GE(calls, 2);
}

}  // namespace
