// Window mode where no display can be used: the program says so on stderr and ends
// normally, whether DISPLAY is unset or names an X server that is not there; with
// -exitstatus its status says that nothing was done, and a misspelt option is a usage
// error before any of that, on either way in (the program alone, or the wizard module).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/UninstallPlan.h"
#include "support/TestSupport.h"

namespace {

struct NoDisplayCase {
    const char* name;
    std::vector<std::string> display;  // the DISPLAY entry, if any
    std::vector<std::string> arguments = {};
    int status = 0;
    const char* says = "no display can be used for the uninstaller's window";
};

class NoDisplayTable : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTable, SaysSoAndEndsNormally) {
    testsupport::TempDir temp;
    // No QT_QPA_PLATFORM, no WAYLAND_DISPLAY: Qt would pick its X11 plugin and abort.
    std::vector<std::string> environment{"HOME=" + temp.path(), "TMPDIR=" + temp.path(),
                                         "PATH=/usr/bin:/bin"};
    for (const std::string& entry : GetParam().display) {
        environment.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words{TS_PROGRAM};
    words.insert(words.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errors = temp / "stderr";
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "; stderr:\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status) << text;
    EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
    if (GetParam().status == kExitUsage) {
        EXPECT_EQ(text.find("no display can be used"), std::string::npos) << "the run went on:\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTable,
    ::testing::Values(
        NoDisplayCase{"Unset", {}}, NoDisplayCase{"Empty", {"DISPLAY="}},
        // A display number no X server of this test machine uses.
        NoDisplayCase{"NoServer", {"DISPLAY=:6173"}},
        NoDisplayCase{"UnsetWithExitStatus", {}, {"-exitstatus"}, kExitNoWindowPossible},
        NoDisplayCase{"NoServerWithExitStatus", {"DISPLAY=:6173"}, {"-exitstatus"}, kExitNoWindowPossible},
        NoDisplayCase{"UnsetMisspelt",
                      {},
                      {"-exitstatus", "-slient"},
                      kExitUsage,
                      "Error:The command line is not understood"},
        NoDisplayCase{"NoServerMisspelt",
                      {"DISPLAY=:6173"},
                      {"-slient", "-exitstatus"},
                      kExitUsage,
                      "Error:The command line is not understood"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& p) { return std::string(p.param.name); });

}  // namespace
