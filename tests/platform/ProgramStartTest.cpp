// A program started without waiting for it: it runs while the caller goes on, its wait
// status comes when asked (the same when asked again), and a replaced program runner sees
// it as it starts, so that a test's double keeps it from the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/Shell.h"
#include "support/TestSupport.h"

namespace {

// The program reads a line from a FIFO that only this test writes, after the start has
// returned: a start that waited would see it give up after 10 s (status 124), not exit 7.
TEST(ProgramStartTest, TheProgramRunsWhileTheCallerGoesOn) {
    const testsupport::TempDir folder;
    const std::string fifo = folder / "go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::unique_ptr<platform::shell::StartedProgram> started =
        platform::shell::start({"/usr/bin/timeout", "10", "/bin/sh", "-c",
                                "read line <\"$0\" && [ \"$line\" = go ] && exit 7", fifo});
    // Read-write: the open never waits for the reader, and the line stays while it is open.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "go\n", 3), 3);
    const int status = started->wait();
    close(writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(started->wait(), status) << "asked again, the same status";
}

TEST(ProgramStartTest, AProgramThatCannotStartGivesMinusOne) {
    EXPECT_EQ(platform::shell::start({"/nonexistent/program"})->wait(), -1);
    EXPECT_EQ(platform::shell::start({})->wait(), -1);
}

TEST(ProgramStartTest, AReplacedRunnerRunsTheProgramAsItStarts) {
    std::vector<std::vector<std::string>> seen;
    const platform::ScopedServices fake({.programRunner = [&seen](const std::vector<std::string>& words) {
        seen.push_back(words);
        return 3 << 8;
    }});
    const std::unique_ptr<platform::shell::StartedProgram> started =
        platform::shell::start({"/usr/bin/killall", "-TERM", "Dock"});
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"/usr/bin/killall", "-TERM", "Dock"}}))
        << "run by the double before the start returned";
    EXPECT_EQ(started->wait(), 3 << 8);
    EXPECT_EQ(seen.size(), 1u) << "the wait runs nothing again";
}

}  // namespace
