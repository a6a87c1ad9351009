// One process at a time holds a folder's lock, and the kernel lets it go with the process.
#include "platform/ProcessLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/TestSupport.h"

namespace {

using platform::ProcessLockResult;

TEST(ProcessLockTest, AnotherProcessWaitsForNothingAndGetsTheLockWhenTheHolderEnds) {
    const testsupport::TempDir temp;
    const std::string folder = temp.path();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const char answer = platform::holdFolderLock(folder, nullptr) == ProcessLockResult::Held ? 'y' : 'n';
        (void)write(ready[1], &answer, 1);
        pause();  // holds it until killed
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');

    // A second process is told at once; this process asks through a child of its own, as
    // the lock it takes would otherwise stay with the test.
    const auto askInChild = [&] {
        const pid_t child = fork();
        if (child == 0) {
            _exit(static_cast<int>(platform::holdFolderLock(folder, nullptr)));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(askInChild(), static_cast<int>(ProcessLockResult::HeldByAnother));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(askInChild(), static_cast<int>(ProcessLockResult::Held)) << "the killed holder's lock is free";
}

TEST(ProcessLockTest, TheHolderAsksAgainAndStillHoldsIt) {
    const testsupport::TempDir temp;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool both = platform::holdFolderLock(temp.path(), nullptr) == ProcessLockResult::Held &&
                          platform::holdFolderLock(temp.path() + "/.", nullptr) == ProcessLockResult::Held;
        _exit(both ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcessLockTest, AMissingFolderFailsWithAReason) {
    std::string reason;
    EXPECT_EQ(platform::holdFolderLock("/nonexistent/ts-lock", &reason), ProcessLockResult::Failed);
    EXPECT_NE(reason.find("cannot open /nonexistent/ts-lock"), std::string::npos) << reason;
}

}  // namespace
