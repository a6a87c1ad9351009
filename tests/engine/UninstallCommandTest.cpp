// Which command lines may show a window, asked before the run reads its options: the
// program's start decides on it whether the toolkit may be loaded at all.
#include "TsUninstall/UninstallCommand.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

struct WindowCase {
    std::vector<std::string> arguments;  // after the program path
    bool mayShowWindows;
};

class WindowTable : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowTable, DecidesWithoutTakingAnything) {
    std::vector<std::string> arguments{"/Applications/Tessarin 2019/U.app/Contents/MacOS/TsUninstall"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    testsupport::LogCapture log;
    EXPECT_EQ(UninstallCommand::argumentsMayShowWindows(arguments), GetParam().mayShowWindows);
    EXPECT_TRUE(log.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowTable,
    ::testing::Values(WindowCase{{}, true}, WindowCase{{"-silent"}, true}, WindowCase{{"-exitstatus"}, true},
                      WindowCase{{"-dryrun"}, false}, WindowCase{{"-silent", "-exitstatus"}, false},
                      WindowCase{{"-exitstatus", "-savepreferences", "-silent"}, false},
                      WindowCase{{"-savepreferences", "-dryrun", "-report"}, false},
                      // A value is never an option, whatever it holds.
                      WindowCase{{"-username", "-dryrun"}, true},
                      WindowCase{{"-silent", "-password", "-exitstatus"}, true},
                      WindowCase{{"-report", "-dryrun", "-silent"}, true},
                      WindowCase{{"-DryRun", "--dryrun", "-silent", "-ExitStatus"}, true}));

}  // namespace
