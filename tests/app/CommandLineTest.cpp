/*
 * Checks how a freshly built delegate turns the process arguments into silent mode, saved
 * preferences, user name and password, and that the password is erased from the memory it was read
 * from. The delegate is passed no arguments, so each test registers them first and builds the
 * delegate after. A table covers the parsing rules against made-up arguments. The last test starts
 * this same program again with a password and compares what the kernel reports as its command line
 * before and after parsing.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "platform/ProcessInfo.h"
#include "support/CommandLine.h"

namespace {

// An empty optional means the option got no value, which differs from an empty string: a password
// of "" is expected to be present.
struct Parsed {
    bool silent;
    bool savePreferences;
    std::optional<std::string> user;
    std::optional<std::string> password;
};

struct CommandLineCase {
    std::vector<std::string> arguments;  // after the program path
    Parsed expected;
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, FillsTheOptions) {
    testsupport::CommandLine argv(GetParam().arguments);
    argv.install();
    TsUninstallApplicationDelegate delegate;
    const Parsed& expected = GetParam().expected;
    EXPECT_EQ(delegate.command().isSilent, expected.silent);
    EXPECT_EQ(delegate.command().savePreferences, expected.savePreferences);
    EXPECT_EQ(delegate.command().userName, expected.user);
    // Stops the test on a mismatch, so the dereference below never meets an empty optional.
    ASSERT_EQ(delegate.command().password.has_value(), expected.password.has_value());
    if (expected.password) {
        EXPECT_EQ(std::string(delegate.command().password->view()), *expected.password);
    }
}

const std::optional<std::string> none;

// A value option takes the next word even if it looks like an option: "-username", "-silent" gives
// the user "-silent" and leaves silent false. With no word left it changes nothing, so a trailing
// "-password" keeps the earlier "x". The last repeat wins, case and the single dash matter, and
// unknown words are skipped.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        CommandLineCase{{}, {false, false, none, none}},
        CommandLineCase{{"-silent"}, {true, false, none, none}},
        CommandLineCase{{"-silent", "-username", "ann", "-password", "pw", "-savepreferences"},
                        {true, true, "ann", "pw"}},
        CommandLineCase{{"-username", "-silent"}, {false, false, "-silent", none}},
        CommandLineCase{{"-silent", "-savepreferences", "-username"}, {true, true, none, none}},
        CommandLineCase{{"-password", "x", "-password"}, {false, false, none, "x"}},
        CommandLineCase{{"-Silent", "--silent", "-SAVEPREFERENCES", "silent"}, {false, false, none, none}},
        CommandLineCase{{"-username", "a", "-password", "1", "-username", "b", "-password", "2"},
                        {false, false, "b", "2"}},
        CommandLineCase{{"-username", "ann", "-password", ""}, {false, false, "ann", ""}},
        CommandLineCase{{"-reverse", "-display", ":9", "-silent"}, {true, false, none, none}},
        CommandLineCase{{"-password", "pässwörd", "-username", "Jürgen"},
                        {false, false, "Jürgen", "pässwörd"}}));

TEST(CommandLineTest, PasswordIsWipedFromTheArgumentMemory) {
    testsupport::CommandLine argv({"-silent", "-password", "hunter2", "-username", "ann"});
    argv.install();
    TsUninstallApplicationDelegate delegate;

    ASSERT_TRUE(delegate.command().password.has_value());
    EXPECT_EQ(std::string(delegate.command().password->view()), "hunter2");
    // The argv bytes are zeros now, and so is the kept copy of the arguments.
    EXPECT_EQ(std::strlen(argv.argv()[3]), 0u);
    // A length of zero proves only the first byte; this compares all seven bytes of "hunter2".
    EXPECT_EQ(std::memcmp(argv.argv()[3], "\0\0\0\0\0\0\0", 7), 0);
    EXPECT_EQ(platform::ProcessInfo::arguments()[3], "");
    // The wipe must stop at the password's end and spare the argument after it.
    EXPECT_EQ(std::string(argv.argv()[5]), "ann");
}

// Splits at the NUL bytes and keeps empty words: "a\0\0b\0" gives "a", "", "b". A password zeroed
// in place therefore becomes a run of empty words and shifts later positions, so callers search by
// value, not by index.
std::vector<std::string> ownCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t start = 0; start < raw.size();) {
        const size_t end = raw.find('\0', start);
        words.push_back(raw.substr(start, end - start));
        start = end == std::string::npos ? raw.size() : end + 1;
    }
    return words;
}

// Runs in a child started with a password on its command line: the process's real argv
// (the memory that ps and /proc/<pid>/cmdline read) must no longer show it after parsing.
TEST(CommandLineTest, PasswordLeavesTheProcessCommandLine) {
    const char* secret = "s3cret-Wört";
    // Only the restarted child has this variable; without it the child would fork again instead of
    // running the checks below.
    if (std::getenv("TS_CMDLINE_CHILD") == nullptr) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("TS_CMDLINE_CHILD", "1", 1);
            execl("/proc/self/exe", "ts_app_tests",
                  "--gtest_filter=CommandLineTest.PasswordLeavesTheProcessCommandLine", "-silent",
                  "-password", secret, static_cast<char*>(nullptr));
            // Reached only if execl fails; 127 then fails the parent's check, and _exit skips the
            // exit handlers inherited from the parent.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw its password";
        return;
    }
    const std::vector<std::string> before = ownCommandLine();
    // The password must be visible first, or its absence later would prove nothing.
    ASSERT_NE(std::find(before.begin(), before.end(), secret), before.end());

    // The real argv strings lie one after the other, starting at argv[0].
    std::vector<char*> realArgv;
    // glibc points this at argv[0]. With "ts_app_tests" there, 12 characters plus the NUL put the
    // next argument 13 bytes on.
    char* word = program_invocation_name;
    for (size_t i = 0; i < before.size(); ++i) {
        realArgv.push_back(word);
        word += std::strlen(word) + 1;
    }
    realArgv.push_back(nullptr);
    // Hands over pointers into the process's own argument memory, not copies, so that wiping
    // through them shows in /proc.
    platform::ProcessInfo::setArguments(static_cast<int>(before.size()), realArgv.data());
    TsUninstallApplicationDelegate delegate;

    ASSERT_TRUE(delegate.command().password.has_value());
    EXPECT_EQ(std::string(delegate.command().password->view()), secret);
    const std::vector<std::string> after = ownCommandLine();
    EXPECT_EQ(std::find(after.begin(), after.end(), secret), after.end());
    // Finding "-silent" shows that the second read worked and that the wipe left other arguments
    // alone.
    EXPECT_NE(std::find(after.begin(), after.end(), "-silent"), after.end());
}

}  // namespace
