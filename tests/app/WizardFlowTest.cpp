// The wizard's page flow: what each Continue, Back and window close does on each page
// under each condition, and how the dots and buttons look after the main paths.
#include <QLabel>

#include "TsUninstall/OptionsView.h"
#include "TsUninstall/UninstallView.h"
#include "WizardFixture.h"
#include "ui/Controls.h"

namespace wizardtest {
namespace {

enum class Step { Next, Back, Close };

// What the surroundings answer in one case. Empty results make each run return 1, and empty
// alertAnswers press the first button.
struct Script {
    bool productRunning = false;
    platform::OSStatus grantStatus = platform::errAuthorizationSuccess;
    std::vector<int32_t> results;
    std::vector<int> alertAnswers;
};

// One row of the flow table: the script, the steps, and what must hold after the last step. The
// rows are filled by position, so a new field in the middle shifts the values of all of them.
struct FlowCase {
    const char* name;
    Script script;
    std::vector<Step> steps;
    int32_t page;  // -1: the program quit
    size_t runs;
    // Counts refused requests too: OptionsAuthorizationRefused expects one grant and no run.
    size_t grants;
    size_t alerts;
    // Compared only when the Uninstall page has been loaded. It stays true once a run has failed,
    // even if a later one succeeds, as in FailedRunBackAndRunAgain.
    bool failureShown;
};

// Answers to the quit alert, whose buttons are Yes and then No.
constexpr int kYes = 1000;
constexpr int kNo = 1001;
const std::vector<Step> toOptions{Step::Next};
// The first Continue leaves Overview, the second leaves Options and asks for the uninstallation.
const std::vector<Step> run{Step::Next, Step::Next};

// Takes the steps by value, so the shared lists stay unchanged: then(run, {Step::Back}) gives
// Next, Next, Back.
std::vector<Step> then(std::vector<Step> steps, std::initializer_list<Step> more) {
    steps.insert(steps.end(), more);
    return steps;
}

class FlowTable : public WizardFixture, public ::testing::WithParamInterface<FlowCase> {};

// Loads the script, opens the wizard, plays the steps, then compares the page, the counts, the
// alert texts and the handle log with the row.
TEST_P(FlowTable, EndsWhereTheFlowSays) {
    const FlowCase& c = GetParam();
    m_productRunning = c.script.productRunning;
    m_backend->grantStatus = c.script.grantStatus;
    m_results.assign(c.script.results.begin(), c.script.results.end());
    m_alert.answers.assign(c.script.alertAnswers.begin(), c.script.alertAnswers.end());
    openWizard();

    for (Step step : c.steps) {
        switch (step) {
            case Step::Next:
                clickNext();
                break;
            case Step::Back:
                clickBack();
                break;
            case Step::Close:
                closeWindow();
                break;
        }
    }

    // A case that quits has no page to look at, so only the single termination is checked; the
    // counts below apply to both kinds.
    if (c.page < 0) {
        EXPECT_EQ(m_terminations, 1);
    } else {
        EXPECT_EQ(m_terminations, 0);
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_EQ(m_view->m_currentView, c.page);
        EXPECT_TRUE(m_view->m_viewControllers[static_cast<size_t>(c.page)]->view()->isVisible());
    }
    EXPECT_EQ(m_runs.size(), c.runs);
    EXPECT_EQ(m_backend->grants.size(), c.grants);
    // Fatal on a mismatch, because the checks below index shown[0].
    ASSERT_EQ(m_alert.shown.size(), c.alerts);
    if (c.script.productRunning && c.alerts > 0) {
        EXPECT_EQ(m_alert.shown[0].messageText, "Orvane Tessarin 2019 for Mac is running.");
    } else if (c.alerts > 0) {
        EXPECT_EQ(m_alert.shown[0].messageText, "Quit the Orvane Tessarin 2019 for Mac Uninstaller?");
        EXPECT_EQ(m_alert.shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    }
    // Read also after the window was closed, so closing must leave the view alive until TearDown.
    auto* uninstall = static_cast<UninstallView*>(m_view->m_viewControllers[2].get());
    // Cases that stop before the Uninstall page have no widgets there to check.
    if (uninstall->isViewLoaded()) {
        // isHidden() reports the bar's own state, while isVisible() would be false whenever
        // another page is in front, as after RunDone.
        EXPECT_EQ(uninstall->m_ProgressBar->isHidden(), c.failureShown);
        EXPECT_EQ(uninstall->m_ProgressText->text(),
                  text(c.failureShown ? "IDS_UNINS_FAIL_NOTHING" : "IDS_UNINS_MSG"));
    }
    // Each run is followed by the release of its own handle, and every handle the flow
    // obtained (a refused one too) is released once, after Continue came back.
    size_t releases = 0;
    // Two runs, as in FailedRunBackAndRunAgain, log r, f, r, f, each pair with one handle. A
    // refused authorization logs an f alone, which is why a release without a run is accepted.
    for (size_t i = 0; i < m_handleLog.size(); ++i) {
        if (m_handleLog[i].first == 'r') {
            EXPECT_NE(m_handleLog[i].second, nullptr);
            ASSERT_LT(i + 1, m_handleLog.size());
            EXPECT_EQ(m_handleLog[i + 1], std::make_pair('f', m_handleLog[i].second));
        } else {
            ++releases;
            // Freeing the handle again must be refused as invalid, which shows that the wizard's
            // release really freed it.
            EXPECT_EQ(platform::AuthorizationFree(m_handleLog[i].second, 0),
                      platform::errAuthorizationInvalidRef);
        }
    }
    // With as many releases as grants, no handle the backend gave out is left over.
    EXPECT_EQ(releases, c.grants);
    for (bool enabled : m_continueEnabledAtRelease) {
        EXPECT_TRUE(enabled);
    }
}

// The run results decide the page: 1 leads to Feedback (3), 2 and 3 return to Options (1), 4 and 5
// stay on Uninstall (2) with the failure text. A running product stops the flow at an alert before
// authorization is asked for, so that row has no grant. The last argument names each case after
// its row; the names must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(
    Pages, FlowTable,
    ::testing::Values(
        FlowCase{"OverviewContinue", {}, toOptions, 1, 0, 0, 0, false},
        FlowCase{"OverviewBack", {}, {Step::Back}, 0, 0, 0, 0, false},
        FlowCase{"OptionsProductRunning", {true, 0, {}, {}}, run, 1, 0, 0, 1, false},
        FlowCase{"OptionsAuthorizationRefused",
                 {false, platform::errAuthorizationCanceled, {}, {}},
                 run,
                 1,
                 0,
                 1,
                 0,
                 false},
        FlowCase{"RunDone", {false, 0, {1}, {}}, run, 3, 1, 1, 0, false},
        FlowCase{"RunNoAuthorization", {false, 0, {2}, {}}, run, 1, 1, 1, 0, false},
        FlowCase{"RunProductRunning", {false, 0, {3}, {}}, run, 1, 1, 1, 0, false},
        FlowCase{"RunCommandFailed", {false, 0, {4}, {}}, run, 2, 1, 1, 0, true},
        FlowCase{"RunPathListUnusable", {false, 0, {5}, {}}, run, 2, 1, 1, 0, true},
        FlowCase{"RunAgainAfterNoAuthorization",
                 {false, 0, {2, 1}, {}},
                 then(run, {Step::Next}),
                 3,
                 2,
                 2,
                 0,
                 false},
        FlowCase{"FailedRunThenContinue", {false, 0, {4}, {}}, then(run, {Step::Next}), 3, 1, 1, 0, true},
        FlowCase{"FailedRunThenBack", {false, 0, {4}, {}}, then(run, {Step::Back}), 1, 1, 1, 0, true},
        FlowCase{"FailedRunBackAndRunAgain",
                 {false, 0, {4, 1}, {}},
                 then(run, {Step::Back, Step::Next}),
                 3,
                 2,
                 2,
                 0,
                 true},
        FlowCase{"OptionsBack", {}, then(toOptions, {Step::Back}), 0, 0, 0, 0, false},
        FlowCase{"FeedbackContinueQuits", {false, 0, {1}, {}}, then(run, {Step::Next}), -1, 1, 1, 0, false},
        FlowCase{"FeedbackBackDoesNothing", {false, 0, {1}, {}}, then(run, {Step::Back}), 3, 1, 1, 0, false},
        FlowCase{
            "FeedbackCloseAsksNothing", {false, 0, {1}, {}}, then(run, {Step::Close}), -1, 1, 1, 0, false},
        FlowCase{"OverviewCloseYes", {false, 0, {}, {kYes}}, {Step::Close}, -1, 0, 0, 1, false},
        FlowCase{"OverviewCloseNo", {false, 0, {}, {kNo}}, {Step::Close}, 0, 0, 0, 1, false},
        FlowCase{
            "OptionsCloseYes", {false, 0, {}, {kYes}}, then(toOptions, {Step::Close}), -1, 0, 0, 1, false},
        FlowCase{"OptionsCloseNo", {false, 0, {}, {kNo}}, then(toOptions, {Step::Close}), 1, 0, 0, 1, false},
        FlowCase{"UninstallCloseNo", {false, 0, {4}, {kNo}}, then(run, {Step::Close}), 2, 1, 1, 1, true},
        FlowCase{"UninstallCloseYes", {false, 0, {4}, {kYes}}, then(run, {Step::Close}), -1, 1, 1, 1, true}),
    [](const ::testing::TestParamInfo<FlowCase>& p) { return std::string(p.param.name); });

// Dots: B the page shown, G left going forward, D not reached or left going back.
enum class BackLook { Hidden, Shown, Invisible };

// One row of the look table. The dots string has one letter per page in page order, so "GBDD"
// means that Options is shown and Overview was left going forward.
struct LookCase {
    const char* name;
    std::vector<int32_t> results;
    std::vector<Step> steps;
    const char* dots;
    BackLook back;
    const char* continueKey;
};

class LookTable : public WizardFixture, public ::testing::WithParamInterface<LookCase> {};

// Plays the steps, then turns the dot images into letters, so that a mismatch reads as two short
// strings.
TEST_P(LookTable, DotsAndButtons) {
    const LookCase& c = GetParam();
    m_results.assign(c.results.begin(), c.results.end());
    openWizard();
    for (Step step : c.steps) {
        // Whatever is not Next counts as Back, so the rows of this table must not use Close.
        step == Step::Next ? clickNext() : clickBack();
    }

    const std::vector<ui::Matrix::Cell>& cells = m_view->m_radioButtons->cells();
    ASSERT_EQ(cells.size(), 4u);
    std::string dots;
    for (const ui::Matrix::Cell& cell : cells) {
        // Copies of a pixmap share their cache key, so equal keys mean the same image without
        // comparing pixels. An image that is none of the three becomes '?', which no row expects.
        const qint64 key = cell.image.cacheKey();
        dots += key == m_view->m_dotBlueImg.cacheKey()           ? 'B'
                : key == m_view->m_dotGrayImg.cacheKey()         ? 'G'
                : key == m_view->m_dotGrayDisabledImg.cacheKey() ? 'D'
                                                                 : '?';
    }
    EXPECT_EQ(dots, c.dots);
    // The selected row must match the blue dot: "GGDB" gives 3.
    EXPECT_EQ(m_view->m_radioButtons->selectedRow(), static_cast<int>(std::string(c.dots).find('B')));
    QPushButton* back = m_view->m_backButton;
    // Hidden is a button taken out by hide(); Invisible is one made transparent, which must also
    // be disabled so that it takes no clicks.
    switch (c.back) {
        case BackLook::Hidden:
            EXPECT_TRUE(back->isHidden());
            break;
        case BackLook::Shown:
            EXPECT_TRUE(back->isVisible() && back->isEnabled() && !ui::isTransparent(back));
            break;
        case BackLook::Invisible:
            EXPECT_TRUE(ui::isTransparent(back) && !back->isEnabled());
            break;
    }
    EXPECT_EQ(back->text(), text("IDS_BTN_BACK"));
    EXPECT_EQ(m_view->m_nextButton->text(), text(c.continueKey));
    EXPECT_TRUE(m_view->m_nextButton->isEnabled());
    EXPECT_EQ(m_window->windowTitle(), "Orvane Tessarin 2019 for Mac Uninstaller");
    EXPECT_EQ(m_view->m_radioButtons->cells()[1].title, text("IDS_RADIO_OPTIONS"));
}

// A run that fails changes the Uninstall dot for good: after Continue it is D ("GGDB"), while a
// successful run leaves it G ("GGGB"). Results 2 and 3 look just like Options reached by the first
// Continue.
INSTANTIATE_TEST_SUITE_P(
    MainPaths, LookTable,
    ::testing::Values(
        LookCase{"SetUp", {}, {}, "BDDD", BackLook::Hidden, "IDS_BTN_CONTI"},
        LookCase{"ContinueOnOverview", {}, {Step::Next}, "GBDD", BackLook::Shown, "IDS_BTN_UNINSTALL"},
        LookCase{"RunDone", {1}, run, "GGGB", BackLook::Invisible, "IDS_BTN_CLOSE"},
        LookCase{"RunNoAuthorization", {2}, run, "GBDD", BackLook::Shown, "IDS_BTN_UNINSTALL"},
        LookCase{"RunProductRunning", {3}, run, "GBDD", BackLook::Shown, "IDS_BTN_UNINSTALL"},
        LookCase{"RunFailed", {4}, run, "GGBD", BackLook::Shown, "IDS_BTN_CONTI"},
        LookCase{"ContinueAfterFailedRun",
                 {5},
                 then(run, {Step::Next}),
                 "GGDB",
                 BackLook::Invisible,
                 "IDS_BTN_CLOSE"},
        LookCase{"BackOnOptions", {}, {Step::Next, Step::Back}, "BDDD", BackLook::Hidden, "IDS_BTN_CONTI"}),
    [](const ::testing::TestParamInfo<LookCase>& p) { return std::string(p.param.name); });

// The check box is ticked, must still be ticked after Back and Continue, and its state at each
// start must arrive as savePreferences.
TEST_F(WizardFixture, KeepPersonalSettingsReachesTheRunAndSurvivesBack) {
    openWizard();
    clickNext();
    auto* options = static_cast<OptionsView*>(m_view->m_viewControllers[1].get());
    options->m_chkboxPreferences->click();
    clickBack();
    clickNext();
    EXPECT_TRUE(options->m_chkboxPreferences->isChecked());
    // Result 2 brings the wizard back to Options, so the box can be cleared and a second run
    // started in the same window. That run finds the queue empty and returns 1.
    m_results = {2};
    clickNext();
    options->m_chkboxPreferences->click();
    clickNext();
    // Both runs must exist before they are indexed; the first saw the box ticked, the second
    // cleared.
    ASSERT_EQ(m_runs.size(), 2u);
    EXPECT_TRUE(m_runs[0].keep);
    EXPECT_FALSE(m_runs[1].keep);
}

}  // namespace
}  // namespace wizardtest
