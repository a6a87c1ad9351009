#include "platform/SecretLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "platform/FileDescriptor.h"

namespace {

using platform::readSecretLine;
using platform::SecretLine;
using Ending = SecretLine::Ending;

// A pipe whose write end is closed once `input` is in it.
struct FilledPipe {
    platform::UniqueFd readEnd;
    explicit FilledPipe(const std::string& input) {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        readEnd.reset(ends[0]);
        const platform::UniqueFd writeEnd(ends[1]);
        EXPECT_TRUE(platform::writeAll(writeEnd.get(), input));
    }
    // What the reader left in the pipe.
    std::string rest() const {
        std::string left;
        char c = 0;
        while (read(readEnd.get(), &c, 1) == 1) {
            left.push_back(c);
        }
        return left;
    }
};

struct LineCase {
    const char* label;
    std::string input;
    size_t maxLength;
    std::string text;
    Ending ending;
    std::string rest;
};

class SecretLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SecretLineTest, ReadsOneLineAndNoFurther) {
    const LineCase& c = GetParam();
    const FilledPipe input(c.input);
    const SecretLine line = readSecretLine(input.readEnd.get(), c.maxLength);
    EXPECT_EQ(line.text.view(), c.text);
    EXPECT_EQ(line.ending, c.ending);
    EXPECT_EQ(input.rest(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SecretLineTest,
    ::testing::Values(LineCase{"lineFeedEndsIt", "s\xC3\xA9same\nnext\n", 16, "s\xC3\xA9same",
                               Ending::LineFeed, "next\n"},
                      LineCase{"emptyLine", "\nnext", 16, "", Ending::LineFeed, "next"},
                      LineCase{"endWithoutLineFeed", "partial", 16, "partial", Ending::EndOfInput, ""},
                      LineCase{"nothing", "", 16, "", Ending::EndOfInput, ""},
                      LineCase{"carriageReturnAndNulAreKept", std::string("a\r\0b\n", 5), 16,
                               std::string("a\r\0b", 4), Ending::LineFeed, ""},
                      LineCase{"exactlyTheLimit", "1234\n", 4, "1234", Ending::LineFeed, ""},
                      LineCase{"oneByteOverStopsThere", "12345\nnext", 4, "12345", Ending::TooLong, "\nnext"},
                      LineCase{"noLimit", std::string(10000, 'x') + "\n", platform::kNoSecretLineLimit,
                               std::string(10000, 'x'), Ending::LineFeed, ""}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return param.param.label; });

void ignoreAlarm(int) {}

// A read that a signal breaks goes on or ends as the caller says: a terminal prompt ends
// when it was told to stop, standard input reads on.
TEST(SecretLineSignalTest, AnInterruptedReadGoesOnOnlyWhenTheCallerSaysSo) {
    for (const bool readAgain : {true, false}) {
        int ends[2] = {-1, -1};
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const platform::UniqueFd readEnd(ends[0]);
        const platform::UniqueFd writeEnd(ends[1]);
        // No SA_RESTART: a blocked read ends with EINTR. The timer repeats, so that a
        // signal that came before the read blocked is followed by one that breaks it.
        struct sigaction action {};
        struct sigaction previous {};
        action.sa_handler = ignoreAlarm;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
        itimerval every10ms{{0, 10000}, {0, 10000}};
        ASSERT_EQ(setitimer(ITIMER_REAL, &every10ms, nullptr), 0);

        int asked = 0;
        const SecretLine line = readSecretLine(readEnd.get(), 16, [&] {
            // The line comes only after the interruption, so it is read only if reading goes on.
            if (++asked == 1) {
                (void)platform::writeAll(writeEnd.get(), "late\n");
            }
            return readAgain;
        });

        itimerval off{};
        (void)setitimer(ITIMER_REAL, &off, nullptr);
        (void)sigaction(SIGALRM, &previous, nullptr);
        EXPECT_GE(asked, 1) << readAgain;
        EXPECT_EQ(line.ending, readAgain ? Ending::LineFeed : Ending::EndOfInput) << readAgain;
        EXPECT_EQ(line.text.view(), readAgain ? "late" : "") << readAgain;
    }
}

}  // namespace
