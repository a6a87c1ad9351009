// Sends one feedback report through the Feedback page's own Send, with the real shell and
// mail program, for the end-to-end tests in the sandbox. Prints the page's state after it:
// the button, the spinner, the line under the button and the notes as they stand.
//
//   ts_feedback_send_driver BUNDLE REASON NAME EMAIL NOTES CONTACT(0|1)
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TsUninstall/FeedbackView.h"
#include "TsUninstall/TsUninstallView.h"
#include "platform/Bundle.h"
#include "platform/Services.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: ts_feedback_send_driver BUNDLE REASON NAME EMAIL NOTES CONTACT\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const platform::ScopedServices bundle({.mainBundle = std::make_shared<platform::Bundle>(argv[1])});
    registerWizardNibClasses();

    FeedbackView page;
    QWidget* view = page.view();
    if (view == nullptr) {
        std::fputs("ts_feedback_send_driver: the Feedback page's layout cannot be loaded\n", stderr);
        return 1;
    }
    view->show();
    page.m_cmbboxReason->setCurrentIndex(std::atoi(argv[2]));
    page.m_txtName->setText(QString::fromUtf8(argv[3]));
    page.m_txtEmail->setText(QString::fromUtf8(argv[4]));
    page.m_txtNotes->setText(QString::fromUtf8(argv[5]));
    page.m_chkboxContactMe->setChecked(std::string(argv[6]) == "1");
    page.m_btnSend->click();

    std::printf("reason=%s\nbutton=%s\nenabled=%d\nsent=%d\nspinner=%d\nstatus=%s\nnotes=%s\n",
                page.m_cmbboxReason->currentText().toUtf8().constData(),
                page.m_btnSend->text().toUtf8().constData(), page.m_btnSend->isEnabled() ? 1 : 0,
                page.m_emailSent ? 1 : 0, page.m_progressCircle->isHidden() ? 0 : 1,
                page.m_sendStatus->isHidden() ? "" : page.m_sendStatus->text().toUtf8().constData(),
                page.m_txtNotes->text().toUtf8().constData());
    return 0;
}
