#include "TsUninstall/TsUninstallUtility.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"
#include "RecordingAlert.h"
#include "TsUninstall/TsResultCode.h"
#include "platform/AuthorizationBackend.h"

namespace {

using enginetest::ProductFolder;
using platform::SecureString;
using Item = testsupport::TestAuthorizationBackend::EnvironmentItem;

using TsUninstallUtilityTest = enginetest::JobTest;

TEST_F(TsUninstallUtilityTest, OffersCredentialsOnlyWhenBothArePresent) {
    struct Row {
        std::optional<std::string> user;
        std::optional<std::string> password;
        std::vector<Item> expected;  // empty: no environment at all
    };
    const Row rows[] = {
        {"ann", "secret", {{"username", "ann", 3, 0}, {"password", "secret", 6, 0}}},
        {"Jürgen", "pässwörd", {{"username", "Jürgen", 7, 0}, {"password", "pässwörd", 10, 0}}},
        {"ann", "", {{"username", "ann", 3, 0}, {"password", "", 0, 0}}},
        {"ann", std::nullopt, {}},
        {std::nullopt, "secret", {}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const Row& row : rows) {
        m_backend->grants.clear();
        std::optional<SecureString> password;
        if (row.password) {
            password.emplace(*row.password);
        }
        platform::AuthorizationRef handle = nullptr;
        EXPECT_EQ(TsUninstallUtility::getAuthorizationRefWithUserName(row.user, password, &handle), 0);
        platform::AuthorizationFree(handle, platform::kAuthorizationFlagDefaults);

        ASSERT_EQ(m_backend->grants.size(), 1u);
        const auto& grant = m_backend->grants[0];
        EXPECT_EQ(grant.flags, 19u);
        EXPECT_EQ(grant.hadEnvironment, !row.expected.empty());
        ASSERT_EQ(grant.environment.size(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(grant.environment[i].name, row.expected[i].name);
            EXPECT_EQ(grant.environment[i].value, row.expected[i].value);
            EXPECT_EQ(grant.environment[i].valueLength, row.expected[i].valueLength);
            EXPECT_EQ(grant.environment[i].flags, 0u);
        }
    }
}

TEST_F(TsUninstallUtilityTest, RefusedAuthorizationCreatesNoJob) {
    m_backend->grantStatus = platform::errAuthorizationDenied;
    testsupport::LogCapture log;
    EXPECT_EQ(TsUninstallUtility::uninstallProductWithUserName("ann", SecureString("wrong"), false),
              kUninstallNoAuthorization);
    EXPECT_TRUE(log.lines().empty());  // not even the job's reading of the product version
    EXPECT_TRUE(m_backend->commands.empty());
}

TEST_F(TsUninstallUtilityTest, RemembersTheFirstProductVersionThatAJobHad) {
    testsupport::LogCapture log;
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "1.0.0");  // the uninstaller's own
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "1.0.0");
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(),
                         "Can't get the product bundle version.Use the uninstaller instead."),
              2);

    // A job whose list is unusable has no version: nothing is remembered.
    m_folder.removePathList();
    platform::AuthorizationRef handle = nullptr;
    EXPECT_EQ(TsUninstallUtility::uninstallProductwithAuthorization(&handle, false),
              kUninstallPathListUnusable);
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "1.0.0");

    m_folder.writePathList(m_folder.usablePathList());
    TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);
    m_folder.setProductVersion("20.0");
    TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);

    const size_t linesBefore = log.lines().size();
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "19.4.2");
    EXPECT_EQ(log.lines().size(), linesBefore);
}

TEST_F(TsUninstallUtilityTest, AnEmptyVersionIsRememberedToo) {
    m_folder.setProductVersion(std::nullopt, false);
    TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);
    testsupport::LogCapture log;
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "");
    EXPECT_TRUE(log.lines().empty());
}

// The version belongs to the uninstaller bundle whose job found it: under another main
// bundle none is remembered, and back under the first one it is again.
TEST_F(TsUninstallUtilityTest, TheRememberedVersionBelongsToTheMainBundle) {
    TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);
    ASSERT_EQ(TsUninstallUtility::getProductBundleVersion(), "19.4.2");
    {
        ProductFolder other;
        testsupport::LogCapture log;
        EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "1.0.0");  // that uninstaller's own
        EXPECT_EQ(log.lines(), std::vector<std::string>{
                                   "Can't get the product bundle version.Use the uninstaller instead."});
    }
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "19.4.2");
}

TEST_F(TsUninstallUtilityTest, ProductNamesAndLocalizedText) {
    EXPECT_EQ(TsUninstallUtility::getProductInstallName(), "Orvane Tessarin 2019 for Mac");
    EXPECT_EQ(TsUninstallUtility::getLocalizedStringforKey("IDS_BTN_OK"), "OK");
    EXPECT_EQ(TsUninstallUtility::getLocalizedStringforKey("IDS_NOT_THERE"), "IDS_NOT_THERE");
}

TEST_F(TsUninstallUtilityTest, RunningProductAlertHasOneButton) {
    TsUninstallUtility::showRuningProductMessageBox();
    ASSERT_EQ(m_alert.shown.size(), 1u);
    EXPECT_EQ(m_alert.shown[0].messageText, "Tessarin 2019 is running.");
    EXPECT_EQ(m_alert.shown[0].informativeText, "Please quit it.");
    EXPECT_EQ(m_alert.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(m_alert.shown[0].style, platform::AlertStyle::Critical);
}

}  // namespace
