// The wizard as assistive technology sees it, through Qt's accessibility interface: every
// control's role, name and description from the strings table in both languages, the
// page box named for the page and the dots for the step, and the tab ring walked by keys.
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
        // A pop-up's Name here is its current entry, as Qt gives it on this desktop; its
        // own name is what the label relation and the property carry.
        const QString name = c.role == QAccessible::ComboBox
                                 ? static_cast<QWidget*>(control->object())->accessibleName()
                                 : control->text(QAccessible::Name);
        EXPECT_EQ(name, text(c.nameKey));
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

// Keyboard alone: Tab walks the Feedback page's ring; each stop in turn is the highlighted
// one, a text field with the accessible focused state, each under its own name.
TEST_P(WizardAccessibility, TabWalksTheRingInOrder) {
    openWizard();
    goTo(3);
    const char* const ring[] = {"m_cmbboxReason",    "m_txtName", "m_txtEmail",  "m_txtNotes",
                                "m_chkboxContactMe", "m_btnSend", "m_nextButton"};
    for (size_t i = 0; i < std::size(ring); ++i) {
        pressKey(Qt::Key_Tab);
        SCOPED_TRACE(ring[i]);
        ASSERT_EQ(m_view->highlightedTabStopIndex, static_cast<int32_t>(i));
        QAccessibleInterface* stop = accessible(ring[i]);
        ASSERT_NE(stop, nullptr);
        EXPECT_FALSE(static_cast<QWidget*>(stop->object())->accessibleName().isEmpty());
        if (stop->role() == QAccessible::EditableText) {
            EXPECT_TRUE(stop->state().focused);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, WizardAccessibility, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace wizardtest
