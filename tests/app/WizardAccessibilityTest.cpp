// The wizard as assistive technology sees it, through Qt's accessibility interface: every
// control's role, name and description from the strings table in both languages, the
// page box named for the page and the dots for the step, and the tab ring walked by keys.
#include <QAbstractButton>
#include <QAccessible>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Format.h"

#include "WizardFixture.h"

namespace wizardtest {
namespace {

struct Control {
    int32_t page;
    const char* objectName;
    QAccessible::Role role;
    const char* nameKey;
    const char* descriptionKey;
};

// Page 2 is reached by a failed run.
const Control kControls[] = {
    {0, "m_nextButton", QAccessible::PushButton, "IDS_BTN_CONTI", "IDS_A11Y_CONTINUE_DESC"},
    {1, "m_nextButton", QAccessible::PushButton, "IDS_BTN_UNINSTALL", "IDS_A11Y_UNINSTALL_DESC"},
    {1, "m_planToggle", QAccessible::PushButton, "IDS_PLAN_SHOW", "IDS_PLAN_SHOW_AX"},
    {1, "m_backButton", QAccessible::PushButton, "IDS_BTN_BACK", "IDS_A11Y_BACK_DESC"},
    {1, "m_chkboxPreferences", QAccessible::CheckBox, "IDS_OPTIONSVIEW_CHECKBOX", "IDS_A11Y_KEEP_DESC"},
    {2, "m_ProgressBar", QAccessible::ProgressBar, "IDS_A11Y_PROGRESS", "IDS_A11Y_PROGRESS_DESC"},
    {3, "m_cmbboxReason", QAccessible::ComboBox, "IDS_A11Y_REASON", "IDS_A11Y_REASON_DESC"},
    {3, "m_txtName", QAccessible::EditableText, "IDS_A11Y_NAME", "IDS_A11Y_NAME_DESC"},
    {3, "m_txtEmail", QAccessible::EditableText, "IDS_A11Y_EMAIL", "IDS_A11Y_EMAIL_DESC"},
    {3, "m_txtNotes", QAccessible::EditableText, "IDS_A11Y_NOTES", "IDS_A11Y_NOTES_DESC"},
    {3, "m_chkboxContactMe", QAccessible::CheckBox, "IDS_FEEDBACK_CONTACTME", "IDS_A11Y_CONTACT_DESC"},
    {3, "m_btnSend", QAccessible::PushButton, "IDS_BTN_SEND", "IDS_A11Y_SEND_DESC"},
    {3, "m_progressCircle", QAccessible::ProgressBar, "IDS_A11Y_SENDING", "IDS_A11Y_SENDING_DESC"},
    {3, "m_nextButton", QAccessible::PushButton, "IDS_BTN_CLOSE", "IDS_A11Y_CLOSE_DESC"},
};

const char* const kTitleKeys[] = {"IDS_RADIO_OVERVIEW", "IDS_RADIO_OPTIONS", "IDS_RADIO_UNINSTALL",
                                  "IDS_RADIO_FEEDBACK"};

class WizardAccessibility : public WizardFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        m_language.emplace("LANGUAGE", GetParam());
        WizardFixture::SetUp();
    }
    void TearDown() override {
        WizardFixture::TearDown();
        m_language.reset();
    }
    // Goes to `page` the way a user does; page 2 after a failed run, page 3 after a good one.
    void goTo(int32_t page) {
        while (m_view->m_currentView < page) {
            m_results = {page == 2 ? 4 : 1};
            clickNext();
        }
        ASSERT_EQ(m_view->m_currentView, page);
    }
    QAccessibleInterface* accessible(const char* objectName) {
        auto* widget = m_window->findChild<QWidget*>(objectName);
        return widget == nullptr ? nullptr : QAccessible::queryAccessibleInterface(widget);
    }
    std::optional<testsupport::ScopedEnv> m_language;
};

TEST_P(WizardAccessibility, EveryControlHasARoleANameAndADescription) {
    openWizard();
    for (const Control& c : kControls) {
        goTo(c.page);
        SCOPED_TRACE(c.objectName);
        QAccessibleInterface* control = accessible(c.objectName);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), c.role);
        ASSERT_NE(text(c.nameKey), QString::fromLatin1(c.nameKey)) << "the strings table has the name";
        ASSERT_NE(text(c.descriptionKey), QString::fromLatin1(c.descriptionKey));
        // A pop-up's name is its own, not its current entry, which is its value.
        EXPECT_EQ(control->text(QAccessible::Name), text(c.nameKey));
        if (c.role == QAccessible::ComboBox) {
            EXPECT_EQ(control->text(QAccessible::Value), text("IDS_UNINS_R0"));
        }
        EXPECT_EQ(control->text(QAccessible::Description), text(c.descriptionKey));
    }
}

TEST_P(WizardAccessibility, ThePageAndTheStepAreNamed) {
    openWizard();
    for (int32_t page = 0; page < 4; ++page) {
        if (page > 0) {
            goTo(page);
        } else {
            m_view->setCurrentView(0);
        }
        const std::string title = text(kTitleKeys[page]).toStdString();
        const std::string step =
            platform::format(TsUninstallUtility::getLocalizedStringforKey("IDS_A11Y_STEP"),
                             {std::to_string(page + 1), "4", title});
        QAccessibleInterface* box = accessible("m_viewBox");
        QAccessibleInterface* dots = accessible("m_radioButtons");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(dots, nullptr);
        EXPECT_EQ(box->text(QAccessible::Name).toStdString(), title);
        EXPECT_EQ(box->text(QAccessible::Description), text("IDS_A11Y_PAGE_DESC"));
        EXPECT_EQ(dots->text(QAccessible::Name).toStdString(), step);
        EXPECT_EQ(dots->text(QAccessible::Description), text("IDS_A11Y_STEPS_DESC"));
    }
}

// The stops of the ring that assistive technology says are focused, and the controls it is
// told of as showing, under `root`.
void collect(QAccessibleInterface* root, std::vector<QObject*>& focused, std::vector<QObject*>& showing) {
    if (root == nullptr) {
        return;
    }
    const QAccessible::State state = root->state();
    if (state.focused && root->role() != QAccessible::Window) {
        focused.push_back(root->object());
    }
    if (!state.invisible) {
        showing.push_back(root->object());
    }
    for (int i = 0; i < root->childCount(); ++i) {
        collect(root->child(i), focused, showing);
    }
}

// Keyboard alone: Tab walks the ring of the Options and the Feedback page; each stop in turn
// is the one control with the accessible focused state (the buttons without taking Qt's
// keyboard focus), under its own name.
TEST_P(WizardAccessibility, TabWalksTheRingInOrderAndTheHighlightIsTheFocus) {
    openWizard();
    struct Ring {
        int32_t page;
        std::vector<const char*> stops;
    };
    const Ring rings[] = {
        {1, {"m_chkboxPreferences", "m_planToggle", "m_backButton", "m_nextButton"}},
        {3,
         {"m_cmbboxReason", "m_txtName", "m_txtEmail", "m_txtNotes", "m_chkboxContactMe", "m_btnSend",
          "m_nextButton"}},
    };
    for (const Ring& ring : rings) {
        goTo(ring.page);
        settle();
        for (size_t i = 0; i < ring.stops.size(); ++i) {
            pressKey(Qt::Key_Tab);
            SCOPED_TRACE(ring.stops[i]);
            ASSERT_EQ(m_view->highlightedTabStopIndex, static_cast<int32_t>(i));
            QAccessibleInterface* stop = accessible(ring.stops[i]);
            ASSERT_NE(stop, nullptr);
            EXPECT_FALSE(stop->text(QAccessible::Name).isEmpty());
            std::vector<QObject*> focused, showing;
            collect(QAccessible::queryAccessibleInterface(m_window), focused, showing);
            EXPECT_EQ(focused, std::vector<QObject*>{stop->object()});
            if (stop->role() != QAccessible::EditableText) {
                EXPECT_FALSE(static_cast<QWidget*>(stop->object())->hasFocus())
                    << "the ring keeps Qt's focus";
            }
        }
    }
}

// The labels name their fields, the window is a window, the disclosure says whether it is
// open, and what cannot be seen is not offered: the transparent Back of the Feedback page,
// the hidden spinner and the closed plan list.
TEST_P(WizardAccessibility, LabelsRolesAndHiddenControls) {
    openWizard();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(m_window)->role(), QAccessible::Window);
    goTo(1);
    QAccessibleInterface* toggle = accessible("m_planToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->state().expandable);
    EXPECT_FALSE(toggle->state().expanded);
    std::vector<QObject*> focused, showing;
    collect(QAccessible::queryAccessibleInterface(m_window), focused, showing);
    EXPECT_EQ(std::count(showing.begin(), showing.end(), m_window->findChild<QWidget*>("m_planList")), 0);
    static_cast<QAbstractButton*>(toggle->object())->click();
    EXPECT_TRUE(toggle->state().expanded);

    goTo(3);
    for (const auto& [labelName, fieldName] :
         {std::pair{"reasonLabel", "m_cmbboxReason"}, std::pair{"nameLabel", "m_txtName"},
          std::pair{"emailLabel", "m_txtEmail"}, std::pair{"notesLabel", "m_txtNotes"}}) {
        SCOPED_TRACE(fieldName);
        const auto labels = accessible(fieldName)->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first->object(), m_window->findChild<QWidget*>(labelName));
    }
    focused.clear();
    showing.clear();
    collect(QAccessible::queryAccessibleInterface(m_window), focused, showing);
    for (const char* hidden : {"m_backButton", "m_progressCircle"}) {
        SCOPED_TRACE(hidden);
        EXPECT_TRUE(accessible(hidden)->state().invisible);
        EXPECT_EQ(std::count(showing.begin(), showing.end(), m_window->findChild<QWidget*>(hidden)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardAccessibility, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace wizardtest
