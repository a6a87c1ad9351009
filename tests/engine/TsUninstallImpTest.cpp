/*
 * Drives one uninstall job at a time through two stages: construction, which reads the path list
 * and the product version, and the run, which gives a result code and may show an alert. Where a
 * test puts its LogCapture decides what it sees: before the job for the lines of both stages,
 * after it for those of the run alone. Lines and alert texts are compared exactly, odd spellings
 * and trailing blanks included, so they have to change together with the job's own.
 */
#include "TsUninstall/TsUninstallImp.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"
#include "RecordingAlert.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/AuthorizationBackend.h"

namespace {

using enginetest::ProductFolder;
using enginetest::RecordingAlert;

using TsUninstallImpTest = enginetest::JobTest;

TEST_F(TsUninstallImpTest, NullHandleGivesNoAuthorizationAndRunsNoStep) {
    TsUninstallImp job;
    testsupport::LogCapture log;
    EXPECT_EQ(job.UninstallTessarinApp(false, nullptr), kUninstallNoAuthorization);
    // The running check's line, then the only line of the job's own.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Tessarin Not found", "Error:Directory Deletion failed"}));
    EXPECT_TRUE(m_alert.shown.empty());
}

// The handle is null here as well, yet the result is the one for the path list: the list is judged
// before the authorization.
TEST_F(TsUninstallImpTest, MissingPathListResourceGivesTheAlertWithAnEmptyPath) {
    m_folder.removePathList();
    testsupport::LogCapture log;
    TsUninstallImp job;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Can't find the file: (null)"});

    EXPECT_EQ(job.UninstallTessarinApp(false, nullptr), kUninstallPathListUnusable);
    ASSERT_EQ(m_alert.shown.size(), 1u);
    EXPECT_EQ(m_alert.shown[0].messageText, "The uninstaller is damaged.");
    EXPECT_EQ(m_alert.shown[0].informativeText, "");
    EXPECT_EQ(m_alert.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(m_alert.shown[0].style, platform::AlertStyle::Critical);
    EXPECT_FALSE(job.bundleVersion().has_value());
}

// The list can be found this time, so the alert names its path, where the missing list left that
// text empty.
TEST_F(TsUninstallImpTest, UnusableListLogsItsErrorAndNamesTheFileInTheAlert) {
    m_folder.writePathList(enginetest::plistDocument(""));
    testsupport::LogCapture log;
    TsUninstallImp job;
    const std::vector<std::string> expected{"Error reading key TESS_BUNDLE_DIR from the file",
                                            "Can't get the tessBundle directory"};
    EXPECT_EQ(log.lines(), expected);
    platform::AuthorizationRef handle = nullptr;
    EXPECT_EQ(job.UninstallTessarinApp(false, &handle), kUninstallPathListUnusable);
    ASSERT_EQ(m_alert.shown.size(), 1u);
    EXPECT_EQ(m_alert.shown[0].informativeText, m_folder.pathListPath());
}

TEST_F(TsUninstallImpTest, ReadsTheProductVersionWhenItIsMade) {
    struct Row {
        std::optional<std::string> version;
        bool writeInfo;
        std::optional<std::string> expected;
    };
    // A version that cannot be read gives two different results: nullopt when the information is
    // written without one, and a present but empty string when it is not written.
    for (const Row& row : {Row{"19.4.2", true, "19.4.2"}, Row{std::nullopt, true, std::nullopt},
                           Row{std::nullopt, false, std::string()}}) {
        m_folder.setProductVersion(row.version, row.writeInfo);
        testsupport::LogCapture log;
        TsUninstallImp job;
        EXPECT_EQ(job.bundleVersion(), row.expected);
        // The path is logged once in each row, even when no version comes of it.
        EXPECT_EQ(log.lines(), std::vector<std::string>{m_folder.productBundle() + "/Contents/Info.plist"});
    }
}

TEST_F(TsUninstallImpTest, ARunLogsItsStepsInOrder) {
    TsUninstallImp job;
    platform::AuthorizationRef handle = nullptr;
    ASSERT_EQ(TsUninstallUtility::getAuthorizationRefWithUserName(std::nullopt, std::nullopt, &handle), 0);
    testsupport::LogCapture log;
    const int32_t result = job.UninstallTessarinApp(false, &handle);
    // Freed before the assertions, since a failing ASSERT leaves the test at once.
    platform::AuthorizationFree(handle, platform::kAuthorizationFlagDefaults);

    // Four lines are the fewest a full run gives: the check, the start, the finish and the result.
    ASSERT_GE(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0], "Tessarin Not found");
    EXPECT_EQ(log.lines()[1], "Invoked Tessarin Uninsaller");
    const auto finished = std::find(log.lines().begin(), log.lines().end(), "The Remove Tessarin Finised");
    ASSERT_NE(finished, log.lines().end());
    EXPECT_EQ(finished + 2, log.lines().end());
    // Either outcome is accepted, but the last line has to agree with the returned code.
    EXPECT_EQ(*(finished + 1),
              result == kUninstallDone ? "Directory Deleted " : "Error:Directory Deletion failed");
    EXPECT_TRUE(result == kUninstallDone || result == kUninstallCommandFailed) << result;
}

}  // namespace
