/*
 * Drives the static functions of TsUninstallUtility against the fixture's temporary product
 * folder, recorded alerts and recording authorization backend, then compares what those received
 * with fixed rows. The product version is the one piece of state that outlives a call: a job that
 * finds it leaves it for later getProductBundleVersion calls, so the order of jobs and queries
 * inside those tests matters. Text lookups and the administrator prompt are checked through the
 * strings tables of the uninstaller bundle.
 */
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
using Offered = testsupport::TestAuthorizationBackend::OfferedCredentials;

using TsUninstallUtilityTest = enginetest::JobTest;

// A user name without a password, or the reverse, must reach the backend as no credentials at all,
// while an empty password still counts as present. The call itself succeeds for all six rows; just
// the recorded grant differs.
TEST_F(TsUninstallUtilityTest, OffersCredentialsOnlyWhenBothArePresent) {
    struct Row {
        std::optional<std::string> user;
        std::optional<std::string> password;
        std::optional<Offered> expected;  // absent: no credentials at all
        // Sizes are in UTF-8 bytes, not characters: "Jürgen" has 6 letters but 7 bytes, and
        // "pässwörd" has 8 letters but 10 bytes. A length taken in characters would cut the last
        // bytes off.
        size_t userNameBytes = 0;
        size_t passwordBytes = 0;
    };
    const Row rows[] = {
        {"ann", "secret", Offered{"ann", "secret"}, 3, 6},
        {"Jürgen", "pässwörd", Offered{"Jürgen", "pässwörd"}, 7, 10},
        {"ann", "", Offered{"ann", ""}, 3, 0},
        {"ann", std::nullopt, std::nullopt},
        {std::nullopt, "secret", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        // The rows share one backend, so without this the second row would find two grants and the
        // size check below would fail.
        m_backend->grants.clear();
        std::optional<SecureString> password;
        // The SecureString is built just for a present password, which keeps "" (present, 0 bytes)
        // distinct from std::nullopt (absent).
        if (row.password) {
            password.emplace(*row.password);
        }
        platform::AuthorizationRef handle = nullptr;
        EXPECT_EQ(TsUninstallUtility::getAuthorizationRefWithUserName(row.user, password, &handle), 0);
        platform::AuthorizationFree(handle, platform::kAuthorizationFlagDefaults);

        ASSERT_EQ(m_backend->grants.size(), 1u);
        const auto& grant = m_backend->grants[0];
        // The flags are the same with and without credentials, so a missing password does not
        // change how the rights are asked for.
        EXPECT_EQ(grant.flags, 19u);
        ASSERT_EQ(grant.offered.has_value(), row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ(grant.offered->userName, row.expected->userName);
            EXPECT_EQ(grant.offered->password, row.expected->password);
            EXPECT_EQ(grant.offered->userName.size(), row.userNameBytes);
            EXPECT_EQ(grant.offered->password.size(), row.passwordBytes);
        }
    }
}

// The refusal has to come back as kUninstallNoAuthorization before a job exists. The capture
// starts ahead of the call because a job would already log or run commands while being set up.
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
    // Two queries give two log lines: falling back to the uninstaller's own version is not
    // remembered, so a job that runs later can still supply the product's version.
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(),
                         "Can't get the product bundle version.Use the uninstaller instead."),
              2);

    // A job whose list is unusable has no version: nothing is remembered.
    m_folder.removePathList();
    platform::AuthorizationRef handle = nullptr;
    EXPECT_EQ(TsUninstallUtility::uninstallProductwithAuthorization(&handle, false),
              kUninstallPathListUnusable);
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "1.0.0");

    // The first job with a usable list finds 19.4.2. The folder then changes to 20.0 and a second
    // job runs, but the query below still gives 19.4.2, since a remembered version is not
    // replaced. The results of both jobs are left unchecked because just the version matters here.
    m_folder.writePathList(m_folder.usablePathList());
    TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);
    m_folder.setProductVersion("20.0");
    TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);

    const size_t linesBefore = log.lines().size();
    EXPECT_EQ(TsUninstallUtility::getProductBundleVersion(), "19.4.2");
    // An unchanged line count shows that the answer came from the remembered value and not from
    // the fallback, which logs each time.
    EXPECT_EQ(log.lines().size(), linesBefore);
}

// Being remembered is separate from being non-empty: a job that read no version leaves "", and the
// query must return that without the fallback's 1.0.0 or its log line.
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
        // A second product folder becomes the main bundle for this scope. When it is destroyed the
        // first one is current again, and the query after the block needs no new job to give
        // 19.4.2.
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
    // A key that the strings table lacks comes back as itself, so the caller gets visible text and
    // not an empty string.
    EXPECT_EQ(TsUninstallUtility::getLocalizedStringforKey("IDS_NOT_THERE"), "IDS_NOT_THERE");
}

struct PromptTextsCase {
    const char* language;
    std::string table;  // the language's strings table; empty: none
    platform::CredentialTexts expected;
};

class TsUninstallUtilityPromptTest : public enginetest::JobTest,
                                     public ::testing::WithParamInterface<PromptTextsCase> {};

// The administrator prompt names the uninstaller and speaks the strings table's language;
// a table without the prompt's texts leaves them in English.
TEST_P(TsUninstallUtilityPromptTest, TheRequestCarriesTheUninstallersNameAndTexts) {
    const PromptTextsCase& c = GetParam();
    // With no table written, the request has to fall back to the built-in English texts, which is
    // what the "en" row expects.
    if (!c.table.empty()) {
        testsupport::writeFile(
            m_folder.uninstallerBundle() + "/Contents/Resources/" + c.language + ".lproj/Localizable.strings",
            c.table);
    }
    // The language has to be set before the request is built, because the texts are looked up
    // during that call.
    const testsupport::ScopedEnv language("LANGUAGE", c.language);
    const platform::CredentialRequest request = TsUninstallUtility::getCredentialRequest();
    EXPECT_EQ(request.programName, "Orvane Tessarin 2019 for Mac Uninstaller");
    EXPECT_EQ(request.texts.heading, c.expected.heading);
    EXPECT_EQ(request.texts.explanation, c.expected.explanation);
    EXPECT_EQ(request.texts.failure, c.expected.failure);
    EXPECT_EQ(request.texts.userNameLabel, c.expected.userNameLabel);
    EXPECT_EQ(request.texts.passwordLabel, c.expected.passwordLabel);
    EXPECT_EQ(request.texts.okButton, c.expected.okButton);
    EXPECT_EQ(request.texts.cancelButton, c.expected.cancelButton);
    EXPECT_TRUE(request.defaultUserName.empty()) << "the backend knows who runs it";
}

// The German heading shows the substitution: "%@ möchte Änderungen vornehmen." becomes "Orvane
// Tessarin 2019 for Mac Uninstaller möchte Änderungen vornehmen." The program name itself stays
// untranslated in both rows.
INSTANTIATE_TEST_SUITE_P(
    Languages, TsUninstallUtilityPromptTest,
    ::testing::Values(PromptTextsCase{"en",
                                      "",
                                      {"Orvane Tessarin 2019 for Mac Uninstaller wants to make changes.",
                                       "Enter an administrator's name and password to allow this.",
                                       "The name or password was not correct. Try again.",
                                       "User name:", "Password:", "OK", "Cancel"}},
                      PromptTextsCase{
                          "de",
                          "\"IDS_AUTH_MSG\" = \"%@ möchte Änderungen vornehmen.\";\n"
                          "\"IDS_AUTH_INF\" = \"Namen und Passwort eingeben.\";\n"
                          "\"IDS_AUTH_FAILED\" = \"Nicht richtig.\";\n"
                          "\"IDS_AUTH_USER\" = \"Benutzername:\";\n"
                          "\"IDS_AUTH_PASSWORD\" = \"Passwort:\";\n"
                          "\"IDS_BTN_OK\" = \"Gut\";\n"
                          "\"IDS_BTN_CANCEL\" = \"Abbrechen\";\n",
                          {"Orvane Tessarin 2019 for Mac Uninstaller möchte Änderungen vornehmen.",
                           "Namen und Passwort eingeben.", "Nicht richtig.",
                           "Benutzername:", "Passwort:", "Gut", "Abbrechen"}}),
    [](const auto& param) { return std::string(param.param.language); });

// One button means that the alert can just be acknowledged; it offers no choice to go on while the
// product runs.
TEST_F(TsUninstallUtilityTest, RunningProductAlertHasOneButton) {
    TsUninstallUtility::showRuningProductMessageBox();
    ASSERT_EQ(m_alert.shown.size(), 1u);
    EXPECT_EQ(m_alert.shown[0].messageText, "Tessarin 2019 is running.");
    EXPECT_EQ(m_alert.shown[0].informativeText, "Please quit it.");
    EXPECT_EQ(m_alert.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(m_alert.shown[0].style, platform::AlertStyle::Critical);
}

}  // namespace
