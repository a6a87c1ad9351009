/*
 * Checks that a process can publish one line through a named pipe whose end-of-file then tells a
 * reader that the process has ended. The first test publishes in a forked child and steers it over
 * two plain pipes, so the order is fixed: publish, start a program, report, wait for the go, exit.
 * The second publishes in the test process over paths that are already taken. Both read the result
 * through drain(), which tells a quiet pipe from a finished one.
 */
#include "platform/ProcessEndSignal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Everything a read end yields until end-of-file, or until nothing came for `waitMs`;
// `ended` tells which.
std::string drain(int fd, int waitMs, bool& ended) {
    // waitMs bounds each silence, not the whole call: the wait starts afresh after each chunk. A
    // failed read() also returns, with `ended` still false, so only a read of 0 bytes counts as
    // the end.
    std::string text;
    ended = false;
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) {
            return text;
        }
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            ended = got == 0;
            return text;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
}

// A child publishes, starts a long-lived program of its own, reports that program's id,
// and ends when told. The reader must see the line at once, no end while the child lives,
// and the end as soon as the child has ended, though the program it started still runs.
TEST(ProcessEndSignalTest, AReaderSeesTheLineAndThenTheEndOfThePublishingProcess) {
    testsupport::TempDir dir;
    const std::string fifo = dir / "signal.fifo";
    int report[2];
    int go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the child kept its copy of go[1], its own read of go[0] could never see end-of-file,
        // and it would hang should the test quit early.
        close(report[0]);
        close(go[1]);
        if (!platform::ProcessEndSignal::publish(fifo, "/Applications/Tessarin 2019/Tessarin 2019.app",
                                                 nullptr)) {
            // _exit() skips the exit handlers and buffered output that fork() copied from the test
            // runner. Codes 3 and 4 tell which step failed.
            _exit(3);
        }
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "30";
        char* argv[] = {sleepPath, seconds, nullptr};
        pid_t started = 0;
        // The program inherits each descriptor that is not close-on-exec. An inherited write end
        // of the fifo would hold off the reader's end-of-file for 30 seconds.
        if (posix_spawn(&started, sleepPath, nullptr, nullptr, argv, environ) != 0) {
            _exit(4);
        }
        (void)!write(report[1], &started, sizeof started);
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        _exit(0);
    }
    close(report[1]);
    close(go[0]);
    pid_t started = 0;
    // Waits until the child has published, so the fifo exists below. A child that failed earlier
    // closes the pipe and gives 0 bytes here instead of a hang.
    ASSERT_EQ(read(report[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    ASSERT_GT(started, 0);

    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Without O_NONBLOCK this open would block until a writer appears.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    bool ended = false;
    EXPECT_EQ(drain(reader, 200, ended), "/Applications/Tessarin 2019/Tessarin 2019.app\n");
    EXPECT_FALSE(ended) << "the end came while the process still ran";

    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The 10000 ms are only a ceiling, as poll() wakes as soon as the last write end closes.
    EXPECT_EQ(drain(reader, 10000, ended), "");
    EXPECT_TRUE(ended) << "no end of file after the process had ended";
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(kill(started, 0), 0) << "the started program should still run: it held no write end";

    kill(started, SIGKILL);
    close(reader);
    close(report[0]);
    close(go[1]);
}

TEST(ProcessEndSignalTest, ReplacesWhateverWasThereAndRefusesALineFeed) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string line;
        bool made;
    };
    for (const Case& row :
         {Case{"a stale file", "/a b/c.app", true}, Case{"a stale folder", "/x/y.app", true},
          Case{"a line feed", "/a\n/b.app", false}}) {
        SCOPED_TRACE(row.name);
        const std::string path = dir / row.name;
        if (std::string(row.name) == "a stale folder") {
            // A file inside makes the folder non-empty, so a plain rmdir() could not clear the
            // way.
            testsupport::writeFile(path + "/inside.txt", "old");
        } else {
            testsupport::writeFile(path, "old");
        }
        std::string reason;
        EXPECT_EQ(platform::ProcessEndSignal::publish(path, row.line, &reason), row.made);
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_EQ(S_ISFIFO(info.st_mode), row.made);
        if (row.made) {
            // This very process published and still lives, so drain() stops after 200 ms of
            // silence and not at an end; `ended` is therefore not checked.
            const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            bool ended = false;
            EXPECT_EQ(drain(reader, 200, ended), row.line + "\n");
            close(reader);
        } else {
            EXPECT_FALSE(reason.empty());
            // The refusal comes before the old file is touched.
            EXPECT_EQ(testsupport::readFile(path), "old");
        }
    }
}

}  // namespace
