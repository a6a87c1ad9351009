// What the program does with a command line it does not fully understand, run as it runs
// where no display can be named: without -exitstatus every argument that is no option is
// ignored with a log line and the run goes on; with -exitstatus anywhere on the line it is
// a usage error: one log line, the usage status, and nothing done at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/UninstallCommand.h"
#include "TsUninstall/UninstallPlan.h"
#include "platform/Services.h"
#include "support/CommandLine.h"
#include "support/TestSupport.h"

namespace {

class CommandLineUsageTest : public enginetest::JobTest {
protected:
    platform::ScopedServices m_shell{{.shellRunner = [](const std::string&) { return 0; },
                                      .programRunner = [](const std::vector<std::string>&) { return 0; }}};
};

constexpr const char* kHidden = "(a value that may be a password, not shown)";

std::string usageLine(const std::string& problems) {
    return "Error:The command line is not understood (" + problems + "): nothing is done (exit status 64)";
}

TEST_F(CommandLineUsageTest, WithExitStatusAnythingNotUnderstoodIsAUsageErrorThatDoesNothing) {
    struct Row {
        std::vector<std::string> arguments;
        std::string problems;
    };
    const std::string report = m_folder.temp() + "/report.json";
    const Row rows[] = {
        {{"-silent", "-exitstatus", "-slient"}, "\"-slient\" is no option"},
        {{"-silent", "-exitstatus", "-exitStatus"}, "\"-exitStatus\" is no option"},
        {{"--silent", "-exitstatus"}, "\"--silent\" is no option"},
        {{"-exitstatus", "-dryrun", "-Silent", "silent"}, "\"-Silent\", \"silent\" are no options"},
        {{"-exitstatus", "-reverse", "-display", ":9", "-silent"},
         "\"-reverse\", \"-display\", \":9\" are no options"},
        {{"-silent", "-exitstatus", "-report"}, "-report without its value"},
        {{"-silent", "-exitstatus", "-username"}, "-username without its value"},
        {{"-exitstatus", "-silent", "-password"}, "-password without its value"},
        {{"-silent", "-exitstatus", "-passwordstdin", "-report", report}, "-passwordstdin without -username"},
        {{"-silent", "-report", report, "-exitstatus", "-savepreference", "-username"},
         "\"-savepreference\" is no option; -username without its value"},
        {{"-slient", "-exitstatus"}, "\"-slient\" is no option"},  // window mode too
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.size() > 2 ? row.arguments[2] : row.arguments[0]);
        testsupport::CommandLine argv(row.arguments);
        argv.install();
        UninstallCommand command;
        command.parseParameters();
        testsupport::LogCapture log;

        EXPECT_EQ(command.runWithoutDisplay(), kExitUsage);
        EXPECT_EQ(log.lines(), std::vector<std::string>{usageLine(row.problems)});
        EXPECT_TRUE(m_backend->grants.empty()) << "administrator rights were asked for";
        EXPECT_TRUE(m_backend->commands.empty());
        EXPECT_TRUE(std::filesystem::exists(m_folder.productBundle()));
        EXPECT_FALSE(std::filesystem::exists(report)) << "a report was written";
    }
}

// A misspelt -password is followed by what is likely the password: it reaches neither the
// log nor, once parsed, the process's argument memory.
TEST_F(CommandLineUsageTest, TheWordAfterAMisspeltPasswordOptionIsNeverShown) {
    for (const char* option : {"-Password", "--password", "-passwd"}) {
        SCOPED_TRACE(option);
        testsupport::CommandLine argv({"-silent", "-exitstatus", option, "hunter2", "-dryrun"});
        argv.install();
        UninstallCommand command;
        command.parseParameters();
        testsupport::LogCapture log;

        EXPECT_EQ(command.runWithoutDisplay(), kExitUsage);
        EXPECT_EQ(log.lines(), std::vector<std::string>{usageLine("\"" + std::string(option) + "\", " +
                                                                  kHidden + " are no options")});
        EXPECT_EQ(std::string(argv.argv()[4]), "");
        EXPECT_EQ(std::string(argv.argv()[5]), "-dryrun");
    }
}

// Without -exitstatus the Parts' rule holds: what is no option is skipped and the run goes
// on; a log line names each thing ignored.
TEST_F(CommandLineUsageTest, WithoutExitStatusTheRunGoesOnAndTheLogNamesWhatWasIgnored) {
    struct Row {
        std::vector<std::string> arguments;
        std::vector<std::string> lines;  // each logged exactly once
        bool runs;                       // administrator rights are asked for
        int status;
    };
    const Row rows[] = {
        {{"-silent", "-slient"}, {"Ignored: \"-slient\" is no option"}, true, 0},
        {{"-silent", "-exitStatus", "--silent"},
         {"Ignored: \"-exitStatus\", \"--silent\" are no options"},
         true,
         0},
        {{"-silent", "-report"}, {"-report without its value is ignored"}, true, 0},
        {{"-silent", "-username"}, {"-username without its value is ignored"}, true, 0},
        {{"-silent", "-passwordstdin"},
         {"Error:-passwordstdin without -username: no password is offered; give -username NAME too"},
         true,
         0},
        {{"-dryrun", "-Password", "hunter2"},
         {std::string("Ignored: \"-Password\", ") + kHidden + " are no options"},
         false,
         0},
        {{"-slient"}, {"Ignored: \"-slient\" is no option"}, false, 0},
        {{"-exitstatus"}, {}, false, kExitNoWindowPossible},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.back());
        m_backend->grants.clear();
        m_folder.setProductVersion("19.4.2");
        testsupport::CommandLine argv(row.arguments);
        argv.install();
        UninstallCommand command;
        command.parseParameters();
        testsupport::LogCapture log;

        EXPECT_EQ(command.runWithoutDisplay(), row.status);
        for (const std::string& line : row.lines) {
            EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), line), 1) << line;
        }
        EXPECT_EQ(m_backend->grants.empty(), !row.runs);
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        }
        if (row.arguments == std::vector<std::string>{"-exitstatus"}) {
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        }
    }
}

}  // namespace

namespace {

// Only root may act in other users' homes: anybody else's -allusers does nothing at all, in
// one line, and with -exitstatus gives the usage status.
TEST_F(CommandLineUsageTest, AllUsersWithoutRootDoesNothing) {
    platform::ScopedServices notRoot{{.effectiveUser = [] { return uint32_t{501}; }}};
    struct Row {
        std::vector<std::string> arguments;
        int status;
    };
    const std::string report = m_folder.temp() + "/report.json";
    const Row rows[] = {
        {{"-silent", "-allusers", "-exitstatus", "-report", report}, kExitUsage},
        {{"-dryrun", "-allusers", "-exitstatus"}, kExitUsage},
        {{"-allusers", "-silent", "-report", report}, 0},
        {{"-allusers", "-dryrun"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[0] + " " + row.arguments[1]);
        testsupport::CommandLine argv(row.arguments);
        argv.install();
        UninstallCommand command;
        command.parseParameters();
        testsupport::LogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(command.runWithoutDisplay(), row.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a plan was printed";
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Error:-allusers needs root: nothing is done"});
        EXPECT_TRUE(m_backend->grants.empty()) << "administrator rights were asked for";
        EXPECT_TRUE(m_backend->commands.empty());
        EXPECT_TRUE(std::filesystem::exists(m_folder.productBundle()));
        EXPECT_FALSE(std::filesystem::exists(report)) << "a report was written";
    }
}

}  // namespace
