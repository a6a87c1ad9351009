// After the quit question is answered No, the wizard has the keys again, where no window
// manager hands them back too: its window is active, the stop that was highlighted still
// shows it, and Tab moves on from there.
#include <QMessageBox>
#include <QTimer>

#include "WizardFixture.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/QtAlert.h"

namespace wizardtest {
namespace {

TEST_F(WizardFixture, AfterTheQuitQuestionTheWizardHasTheKeys) {
    ui::QtAlert dialogs;
    const platform::ScopedServices alerts({.alert = &dialogs});
    openWizard();
    clickNext();
    pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(m_view->highlightedTabStopIndex, 2);  // Back
    bool asked = false;
    QTimer::singleShot(200, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            box->reject();  // No: the window stays
        }
    });
    closeWindow();
    settle();

    ASSERT_TRUE(asked);
    EXPECT_EQ(ui::Application::mainWindow(), m_window);
    EXPECT_EQ(ui::Application::keyWindow(), m_window);
    EXPECT_TRUE(ui::isHighlighted(m_view->m_backButton));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(m_view->highlightedTabStopIndex, 3);
    EXPECT_TRUE(ui::isHighlighted(m_view->m_nextButton));
    EXPECT_FALSE(ui::isHighlighted(m_view->m_backButton));
}

}  // namespace
}  // namespace wizardtest
