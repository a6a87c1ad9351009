// The wizard driven by keys through the key poll: the tab ring of each page, Tab and
// Shift-Tab order, a ring without a highlighted stop, the text field focus echo that is
// skipped, Return on the highlighted stop and Escape.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>

#include "TsUninstall/FeedbackView.h"
#include "WizardFixture.h"
#include "ui/AboutPanel.h"
#include "ui/Controls.h"
#include "ui/Event.h"
#include "ui/RunLoop.h"

namespace wizardtest {
namespace {

enum class Key {
    Tab,
    ShiftTab,
    Return,
    Space,
    Escape,
    CtrlM,
    CtrlBracket,
    CtrlI,
    PollAgain,
    NoStop,
    ClickName,
    ClickEmail
};

struct RingCase {
    const char* name;
    int32_t startPage;  // 0, 1 or 3
    std::vector<Key> keys;
    std::vector<const char*> ring;  // object names, in order
    int32_t index;                  // the highlighted position afterwards
    const char* focused;            // the text field with the focus, or null
    int32_t page;                   // -1: the program quit
    size_t alerts;
};

constexpr int kNo = 1001;

class RingTable : public WizardFixture, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTable, MovesTheHighlight) {
    const RingCase& c = GetParam();
    m_alert.answers = {kNo};
    openWizard();
    if (c.startPage >= 1) {
        clickNext();
    }
    if (c.startPage == 3) {
        m_results = {1};
        clickNext();
        static_cast<FeedbackView*>(m_view->m_viewControllers[3].get())->m_txtName->setText("Ann Lee");
    }
    ASSERT_EQ(m_view->m_currentView, c.startPage);

    for (Key key : c.keys) {
        switch (key) {
            case Key::Tab:
                pressKey(Qt::Key_Tab);
                break;
            case Key::ShiftTab:
                pressKey(Qt::Key_Backtab, Qt::ShiftModifier);  // what the window system sends for Shift-Tab
                break;
            case Key::Return:
                pressKey(Qt::Key_Return);
                break;
            case Key::Space:
                pressKey(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
                break;
            case Key::Escape:
                pressKey(Qt::Key_Escape);
                break;
            // The text X gives these keys is the control character of Return, Escape and Tab.
            case Key::CtrlM:
                pressKey(Qt::Key_M, Qt::ControlModifier, QString(QChar(13)));
                break;
            case Key::CtrlBracket:
                pressKey(Qt::Key_BracketLeft, Qt::ControlModifier, QString(QChar(27)));
                break;
            case Key::CtrlI:
                pressKey(Qt::Key_I, Qt::ControlModifier, QString(QChar(9)));
                break;
            case Key::PollAgain:
                m_delegate->pollEventChanged();
                settle();
                break;
            case Key::NoStop:
                m_view->highlightedTabStopIndex = -1;
                ui::highlight(m_view->m_nextButton, false);
                break;
            case Key::ClickName:
                m_window->findChild<QLineEdit*>("m_txtName")->setFocus(Qt::MouseFocusReason);
                settle();
                break;
            case Key::ClickEmail:
                m_window->findChild<QLineEdit*>("m_txtEmail")->setFocus(Qt::MouseFocusReason);
                settle();
                break;
        }
    }

    EXPECT_EQ(m_alert.shown.size(), c.alerts);
    // No key in the table starts an uninstallation; the Feedback page is reached by one.
    EXPECT_EQ(m_runs.size(), c.startPage == 3 ? 1u : 0u);
    if (c.page < 0) {
        EXPECT_EQ(m_terminations, 1);
        return;
    }
    EXPECT_EQ(m_terminations, 0);
    ASSERT_EQ(m_view->m_currentView, c.page);
    ASSERT_TRUE(m_view->displayedTabStops.has_value());
    std::vector<std::string> ring;
    for (QWidget* stop : *m_view->displayedTabStops) {
        ring.push_back(stop->objectName().toStdString());
    }
    EXPECT_EQ(ring, std::vector<std::string>(c.ring.begin(), c.ring.end()));
    EXPECT_EQ(m_view->highlightedTabStopIndex, c.index);
    // Only the stop at the index shows the highlight (a button its pressed look, a text
    // field the focus).
    for (size_t i = 0; i < ring.size(); ++i) {
        QWidget* stop = (*m_view->displayedTabStops)[i];
        const bool atIndex = static_cast<int32_t>(i) == c.index;
        const bool justClicked = atIndex && !c.keys.empty() &&
                                 (c.keys.back() == Key::Return || c.keys.back() == Key::Space) &&
                                 c.page == c.startPage;
        if (ui::isButton(stop)) {
            // A click ends a push button's pressed look, as a real one does; a check box and
            // the disclosure keep their ring, so that the user still sees where they are.
            const auto* toggle = qobject_cast<QAbstractButton*>(stop);
            const bool keepsRing = toggle != nullptr && toggle->isCheckable();
            EXPECT_EQ(ui::isHighlighted(stop), atIndex && (!justClicked || keepsRing)) << ring[i];
        } else {
            EXPECT_EQ(stop->hasFocus(), c.focused != nullptr && ring[i] == c.focused) << ring[i];
        }
    }
    // Return clicks the highlighted check box: it toggles.
    auto* keep = m_window->findChild<QAbstractButton*>("m_chkboxPreferences");
    EXPECT_EQ(keep != nullptr && keep->isChecked(),
              std::string(c.name) == "ReturnOnHighlightedCheckBoxStays" ||
                  std::string(c.name) == "SpaceOnHighlightedCheckBoxToggles");
    if (c.focused != nullptr) {
        auto* field = m_window->findChild<QLineEdit*>(c.focused);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->cursorPosition(), field->text().size());
        EXPECT_FALSE(field->hasSelectedText());
        EXPECT_TRUE(m_view->processTextFieldSelected);
    }
}

const std::vector<const char*> overviewRing{"m_nextButton"};
const std::vector<const char*> optionsRing{"m_chkboxPreferences", "m_planToggle", "m_backButton",
                                           "m_nextButton"};
const std::vector<const char*> feedbackRing{"m_cmbboxReason",    "m_txtName", "m_txtEmail",  "m_txtNotes",
                                            "m_chkboxContactMe", "m_btnSend", "m_nextButton"};

INSTANTIATE_TEST_SUITE_P(
    Keys, RingTable,
    ::testing::Values(
        RingCase{"OverviewTabStaysOnContinue", 0, {Key::Tab}, overviewRing, 0, nullptr, 0, 0},
        RingCase{"OverviewShiftTabStaysOnContinue", 0, {Key::ShiftTab}, overviewRing, 0, nullptr, 0, 0},
        RingCase{"OverviewReturnContinues", 0, {Key::Return}, optionsRing, 3, nullptr, 1, 0},
        RingCase{"OptionsTab1", 1, {Key::Tab}, optionsRing, 0, nullptr, 1, 0},
        RingCase{"OptionsTab2", 1, {Key::Tab, Key::Tab}, optionsRing, 1, nullptr, 1, 0},
        RingCase{"OptionsTab3", 1, {Key::Tab, Key::Tab, Key::Tab}, optionsRing, 2, nullptr, 1, 0},
        RingCase{"OptionsTab4WrapsAround",
                 1,
                 {Key::Tab, Key::Tab, Key::Tab, Key::Tab},
                 optionsRing,
                 3,
                 nullptr,
                 1,
                 0},
        RingCase{"OptionsShiftTab1", 1, {Key::ShiftTab}, optionsRing, 2, nullptr, 1, 0},
        RingCase{"OptionsShiftTab2", 1, {Key::ShiftTab, Key::ShiftTab}, optionsRing, 1, nullptr, 1, 0},
        RingCase{"OptionsShiftTab4WrapsAround",
                 1,
                 {Key::ShiftTab, Key::ShiftTab, Key::ShiftTab, Key::ShiftTab},
                 optionsRing,
                 3,
                 nullptr,
                 1,
                 0},
        RingCase{"OneEventIsPassedOnOnce", 1, {Key::Tab, Key::PollAgain}, optionsRing, 0, nullptr, 1, 0},
        RingCase{"NoStopThenTabGoesToTheFirst", 1, {Key::NoStop, Key::Tab}, optionsRing, 0, nullptr, 1, 0},
        RingCase{"NoStopThenShiftTabGoesToNMinus2",
                 1,
                 {Key::NoStop, Key::ShiftTab},
                 optionsRing,
                 2,
                 nullptr,
                 1,
                 0},
        RingCase{"NoStopReturnDoesNothing", 1, {Key::NoStop, Key::Return}, optionsRing, -1, nullptr, 1, 0},
        RingCase{"ReturnOnHighlightedBack", 1, {Key::ShiftTab, Key::Return}, overviewRing, 0, nullptr, 0, 0},
        RingCase{
            "ReturnOnHighlightedCheckBoxStays", 1, {Key::Tab, Key::Return}, optionsRing, 0, nullptr, 1, 0},
        // Space presses the highlighted button and toggles the highlighted check box; typed
        // into a field it is a character.
        RingCase{"SpaceOnOverviewContinues", 0, {Key::Space}, optionsRing, 3, nullptr, 1, 0},
        RingCase{
            "SpaceOnHighlightedCheckBoxToggles", 1, {Key::Tab, Key::Space}, optionsRing, 0, nullptr, 1, 0},
        RingCase{
            "SpaceInAFieldIsTyped", 3, {Key::Tab, Key::Tab, Key::Space}, feedbackRing, 1, "m_txtName", 3, 0},
        RingCase{"ReturnOnThePlanToggleStays",
                 1,
                 {Key::Tab, Key::Tab, Key::Return},
                 optionsRing,
                 1,
                 nullptr,
                 1,
                 0},
        RingCase{"FeedbackTabToThePopUp", 3, {Key::Tab}, feedbackRing, 0, nullptr, 3, 0},
        RingCase{
            "FeedbackTabIntoAFieldSkipsItsEcho", 3, {Key::Tab, Key::Tab}, feedbackRing, 1, "m_txtName", 3, 0},
        RingCase{"FeedbackShiftTabOutOfAField",
                 3,
                 {Key::Tab, Key::Tab, Key::ShiftTab},
                 feedbackRing,
                 0,
                 nullptr,
                 3,
                 0},
        RingCase{"FeedbackClickIntoAFieldFollows",
                 3,
                 {Key::Tab, Key::Tab, Key::ClickEmail},
                 feedbackRing,
                 2,
                 "m_txtEmail",
                 3,
                 0},
        RingCase{"FeedbackReturnOnTheClickedField",
                 3,
                 {Key::Tab, Key::Tab, Key::ClickEmail, Key::Return},
                 feedbackRing,
                 2,
                 "m_txtEmail",
                 3,
                 0},
        // The first click after start is followed too: Return acts on the clicked field,
        // and Tab goes on from it.
        RingCase{
            "FeedbackFirstClickIntoAFieldFollows", 3, {Key::ClickEmail}, feedbackRing, 2, "m_txtEmail", 3, 0},
        RingCase{"FeedbackReturnAfterTheFirstClickStays",
                 3,
                 {Key::ClickName, Key::Return},
                 feedbackRing,
                 1,
                 "m_txtName",
                 3,
                 0},
        RingCase{"FeedbackTabAfterTheFirstClickGoesToTheNextField",
                 3,
                 {Key::ClickName, Key::Tab},
                 feedbackRing,
                 2,
                 "m_txtEmail",
                 3,
                 0},
        // Control with a letter is that letter, whatever control character X gives it.
        RingCase{"OptionsCtrlMIsNotReturn", 1, {Key::CtrlM}, optionsRing, 3, nullptr, 1, 0},
        RingCase{"OptionsCtrlBracketIsNotEscape", 1, {Key::CtrlBracket}, optionsRing, 3, nullptr, 1, 0},
        RingCase{"OptionsCtrlIIsNotTab", 1, {Key::CtrlI}, optionsRing, 3, nullptr, 1, 0},
        RingCase{"FeedbackCtrlBracketIsNotEscape", 3, {Key::CtrlBracket}, feedbackRing, 6, nullptr, 3, 0},
        RingCase{"FeedbackShiftTabToSendFromContinue", 3, {Key::ShiftTab}, feedbackRing, 5, nullptr, 3, 0},
        RingCase{"EscapeOnFeedbackQuitsWithoutAQuestion", 3, {Key::Escape}, {}, 0, nullptr, -1, 0},
        RingCase{"EscapeOnOptionsAsksAndNoStays", 1, {Key::Escape}, optionsRing, 3, nullptr, 1, 1},
        RingCase{"EscapeOnOverviewAsksAndNoStays", 0, {Key::Escape}, overviewRing, 0, nullptr, 0, 1}),
    [](const ::testing::TestParamInfo<RingCase>& p) { return std::string(p.param.name); });

// The Escape that answers an alert is the alert's: once the alert is gone, the key poll
// does not pass it on again (that would ask a second time).
TEST_F(WizardFixture, KeysTakenByAModalAlertAreNotPassedOn) {
    openWizard();
    pressKey(Qt::Key_Escape);
    ASSERT_EQ(m_alert.shown.size(), 1u);  // the scripted alert answered Yes: the window closed
    const std::optional<ui::Event> before = ui::currentEvent();
    {
        ui::ModalScope modal;  // as inside a real alert's loop
        pressKey(Qt::Key_Escape);
    }
    m_delegate->pollEventChanged();
    settle();
    EXPECT_EQ(ui::currentEvent()->serial, before->serial);
    EXPECT_EQ(m_alert.shown.size(), 1u);
}

class FeedbackKeys : public WizardFixture {
protected:
    void openFeedbackPage() {
        FeedbackView* page = WizardFixture::openFeedbackPage();
        ASSERT_NE(page, nullptr);
        m_reasons = page->m_cmbboxReason;
        ASSERT_NE(m_reasons, nullptr);
    }
    // Tab to the pop-up and Return on it: the list opens.
    void openListByKeys() {
        pressKey(Qt::Key_Tab);
        ASSERT_EQ(m_view->highlightedTabStopIndex, 0);
        pressKey(Qt::Key_Return);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "Return on the pop-up opens its list";
    }
    ui::PopUpButton* m_reasons = nullptr;
};

// The Return that picks an entry in the open list is the list's: the list closes and
// stays closed, and the pop-up is still the highlighted stop, so Tab goes on to Name.
TEST_F(FeedbackKeys, ReturnInTheOpenListPicksTheEntryOnly) {
    openFeedbackPage();
    openListByKeys();
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(m_reasons->currentIndex(), 1);
    EXPECT_EQ(m_view->highlightedTabStopIndex, 0);
    pressKey(Qt::Key_Tab);
    auto* name = m_window->findChild<QLineEdit*>("m_txtName");
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(m_view->highlightedTabStopIndex, 1);
    EXPECT_EQ(m_terminations, 0);
}

// Escape in the open list closes the list alone; on the Feedback page an Escape that got
// through would close the window without a question.
TEST_F(FeedbackKeys, EscapeInTheOpenListClosesTheListOnly) {
    openFeedbackPage();
    openListByKeys();
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(m_terminations, 0);
    EXPECT_TRUE(m_window->isVisible());
    pressKey(Qt::Key_Escape);  // the list is closed now: Escape is the wizard's again
    EXPECT_EQ(m_terminations, 1);
}

// Escape with the About panel in front closes the panel and nothing else, however soon
// the wizard is active again; the next Escape is the wizard's.
TEST_F(WizardFixture, EscapeInTheAboutPanelClosesThePanelOnly) {
    m_alert.answers = {kNo, kNo};
    openWizard();
    m_delegate->onAboutMenuClicked(nullptr);
    const QPointer<QWidget> panel = ui::standardAboutPanel();
    ASSERT_NE(panel, nullptr);
    QElapsedTimer waited;
    waited.start();
    while (!panel->isActiveWindow() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(panel->isActiveWindow());
    deliverKey(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    settle();
    EXPECT_TRUE(panel.isNull() || !panel->isVisible());
    m_window->activateWindow();
    waited.restart();
    while (!m_window->isActiveWindow() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    m_delegate->pollEventChanged();  // the wizard, active again, sees no Escape of the panel's
    settle();
    EXPECT_TRUE(m_alert.shown.empty());
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(m_alert.shown.size(), 1u);
}

}  // namespace
}  // namespace wizardtest
