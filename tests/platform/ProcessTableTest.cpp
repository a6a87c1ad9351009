#include "platform/ProcessTable.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/FakeProcRoot.h"
#include "support/SpawnedProgram.h"
#include "support/TestSupport.h"

namespace {

using testsupport::FakeProcRoot;

bool listed(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST(ProcessTableTest, ListsEachProcessWithAPathInIdentifierOrder) {
    FakeProcRoot proc;
    proc.add("10", "/usr/bin/second");
    proc.add("9", "/usr/bin/first");
    proc.add("0", "/usr/bin/kernel");            // process 0 is never listed
    proc.add("self", "/usr/bin/not-a-process");  // nor any entry that is no identifier
    proc.add("007", "/usr/bin/not-a-process");
    proc.add("12", "");  // a kernel thread: no exe link
    proc.add("13", "/opt/Tessarin 2019/Tessarin 2019.app/Contents/MacOS/Tessarin (deleted)");
    proc.add("14", "/opt/a (deleted) b");

    const std::vector<std::string> expected{"/usr/bin/first", "/usr/bin/second",
                                            "/opt/Tessarin 2019/Tessarin 2019.app/Contents/MacOS/Tessarin",
                                            "/opt/a (deleted) b"};
    EXPECT_EQ(platform::ProcessTable::executablePaths(), expected);
}

TEST(ProcessTableTest, AMissingTableGivesAnEmptyList) {
    testsupport::TempDir dir;
    platform::ProcessTable::setProcRootForTesting(dir / "none");
    EXPECT_TRUE(platform::ProcessTable::executablePaths().empty());
    platform::ProcessTable::setProcRootForTesting("");
}

TEST(ProcessTableTest, SeesItsOwnProcess) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_TRUE(listed(platform::ProcessTable::executablePaths(), self)) << self;
}

// A user may not read the exe link of another user's process; its absolute argv[0] still
// names it. Root starts the programs and a child that has become nobody scans.
TEST(ProcessTableTest, AnotherUsersProcessIsSeenByItsAbsoluteArgumentZero) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a program as another user";
    }
    testsupport::TempDir dir;
    const std::string absolute = dir / "bin/Tessarin";
    const std::string relative = dir / "bin/Relative";
    testsupport::SpawnedProgram byPath("/bin/sleep", absolute, absolute);
    testsupport::SpawnedProgram byName("/bin/sleep", relative, "Relative");
    ASSERT_GT(byPath.pid(), 0);
    ASSERT_GT(byName.pid(), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(10);
        }
        const std::vector<std::string> paths = platform::ProcessTable::executablePaths();
        _exit((listed(paths, absolute) ? 1 : 0) | (listed(paths, relative) ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) {
        GTEST_SKIP() << "cannot become nobody here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 1) << "1: found by its absolute argv[0]; 2: the relative one must not be";
}

}  // namespace
