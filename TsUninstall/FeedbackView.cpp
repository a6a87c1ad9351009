#include "TsUninstall/FeedbackView.h"

#include <QAccessible>
#include <QStyle>

#include <chrono>
#include <optional>

#include "TsUninstall/Feedback.h"
#include "TsUninstall/Localized.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "ui/RunLoop.h"

void FeedbackView::connectFields(ui::Nib& nib) {
    m_cmbboxReason = nib.field<ui::PopUpButton>("m_cmbboxReason");
    m_txtName = nib.field<NSTextFieldCustom>("m_txtName");
    m_txtEmail = nib.field<NSTextFieldCustom>("m_txtEmail");
    m_txtNotes = nib.field<NSTextFieldCustom>("m_txtNotes");
    m_chkboxContactMe = nib.field<QCheckBox>("m_chkboxContactMe");
    m_btnSend = nib.field<QPushButton>("m_btnSend");
    m_progressCircle = nib.field<ui::ProgressIndicator>("m_progressCircle");
    m_viewText = nib.field<QLabel>("m_viewText");
    m_sendStatus = nib.field<QLabel>("m_sendStatus");
    if (m_btnSend != nullptr) {
        // The button is also the context object, so Qt drops the connection when the button is
        // destroyed. The lambda holds a bare this: the view must live as long as the button can be
        // clicked.
        QObject::connect(m_btnSend, &QPushButton::clicked, m_btnSend, [this] { onClickSend(m_btnSend); });
    }
    // Comes after the lookups, because the field pointers are handed on as the labels' buddies.
    localizeLayoutTexts(nib);
    if (auto* title = nib.root()->findChild<QLabel*>("pageTitle")) {
        title->setText(localized("IDS_FEEDBACK_TITLE"));
    }
}

// The labels, the box's title and Send keep the layout's English unless the strings
// table has a text for them.
void FeedbackView::localizeLayoutTexts(ui::Nib& nib) {
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    auto relabel = [&bundle](auto* control, const char* key) {
        if (control != nullptr) {
            const std::string layoutText = control->text().toStdString();
            // The layout's own text goes along as the default, so it must be read before setText
            // replaces it.
            control->setText(QString::fromStdString(bundle.localizedString(key, layoutText, std::nullopt)));
        }
    };
    QWidget* root = nib.root();
    // Each label names its field for assistive technology too.
    auto label = [&](const char* name, const char* key, QWidget* field) {
        auto* control = root->findChild<QLabel*>(name);
        relabel(control, key);
        if (control != nullptr && field != nullptr) {
            control->setBuddy(field);
        }
    };
    label("reasonLabel", "IDS_FEEDBACK_REASON", m_cmbboxReason);
    label("nameLabel", "IDS_FEEDBACK_NAME", m_txtName);
    label("emailLabel", "IDS_FEEDBACK_EMAIL", m_txtEmail);
    label("notesLabel", "IDS_FEEDBACK_NOTES", m_txtNotes);
    relabel(m_chkboxContactMe, "IDS_FEEDBACK_CONTACTME");
    relabel(m_btnSend, "IDS_BTN_SEND");
}

void FeedbackView::awakeFromNib() {
    m_viewText->setText(localized("IDS_FEEDBACKVIEW"));
    m_progressCircle->setHidden(true);
    m_sendStatus->setHidden(true);
    describe(m_cmbboxReason, localized("IDS_A11Y_REASON"), "IDS_A11Y_REASON_DESC");
    describe(m_txtName, localized("IDS_A11Y_NAME"), "IDS_A11Y_NAME_DESC");
    describe(m_txtEmail, localized("IDS_A11Y_EMAIL"), "IDS_A11Y_EMAIL_DESC");
    describe(m_txtNotes, localized("IDS_A11Y_NOTES"), "IDS_A11Y_NOTES_DESC");
    // The check box and Send are announced by their visible text, which connectFields has already
    // localized.
    describe(m_chkboxContactMe, m_chkboxContactMe->text(), "IDS_A11Y_CONTACT_DESC");
    describe(m_btnSend, m_btnSend->text(), "IDS_A11Y_SEND_DESC");
    describe(m_progressCircle, localized("IDS_A11Y_SENDING"), "IDS_A11Y_SENDING_DESC");
    populateUninstallReasons();
    initializeTabSequence();
}

// The order of the keys is the order in the list. Clearing first keeps a second call from doubling
// the entries. The report carries the selected title, so the reason is sent in the language shown,
// not as a key.
void FeedbackView::populateUninstallReasons() {
    static const char* const keys[] = {"IDS_UNINS_R0", "IDS_UNINS_R1", "IDS_UNINS_R2",
                                       "IDS_UNINS_R3", "IDS_UNINS_R4", "IDS_UNINS_R5"};
    m_cmbboxReason->removeAllItems();
    for (int i = 0; i < static_cast<int>(std::size(keys)); ++i) {
        m_cmbboxReason->insertItemWithTitle(localized(keys[i]), i);
    }
}

void FeedbackView::initializeTabSequence() {
    m_controlTabSequence.emplace(std::vector<QWidget*>{m_cmbboxReason, m_txtName, m_txtEmail, m_txtNotes,
                                                       m_chkboxContactMe, m_btnSend});
}

void FeedbackView::onClickSend(QObject* /*sender*/) {
    // Input stays queued during wait, so a click made then arrives once the flag is set and the
    // button disabled, and cannot start a second send.
    if (m_emailSent) {
        return;
    }
    m_progressCircle->setHidden(false);
    m_progressCircle->setIndeterminate(true);
    m_progressCircle->startAnimation();
    wait(1.0);

    Feedback feedback;
    feedback.setReasonToUninstall(m_cmbboxReason->selectedItemTitle().toStdString());
    feedback.setSenderName(m_txtName->text().toStdString());
    feedback.setSenderEmail(m_txtEmail->text().toStdString());
    feedback.setAdditionalNotes(m_txtNotes->text().toStdString());
    feedback.setContactMe(static_cast<unsigned char>(m_chkboxContactMe->checkState() == Qt::Checked ? 1 : 0));
    const std::optional<std::string> path = feedback.serializeFeedbackToFile();

    // Without a written file there is nothing to hand over, and nothing was sent.
    bool sent = false;
    if (path) {
        sent = handToMailProgram(*path);
        // The file goes after a failed send as after a good one, since it holds the user's name,
        // address and notes.
        if (platform::FileManager::fileExists(*path)) {
            if (platform::FileManager::removeItem(*path)) {
                platform::log("Removed temporary file ");
            } else {
                platform::log("Failed to remove temporary file");
            }
        }
    }

    m_btnSend->setText(localized("IDS_BTN_SENT"));
    m_btnSend->setAccessibleName(m_btnSend->text());
    m_btnSend->setEnabled(false);
    m_emailSent = true;
    m_progressCircle->stopAnimation();
    m_progressCircle->setHidden(true);
    // The button says a send was made; this line says how it went. The fields keep what was
    // typed in any case, so that nothing the user wrote is lost without a word.
    m_sendStatus->setText(localized(sent ? "IDS_FEEDBACK_THANKS" : "IDS_FEEDBACK_NOT_SENT"));
    m_sendStatus->setProperty("role", sent ? "status" : "error");
    // Qt does not apply property-based style rules again when a dynamic property changes; taking
    // the style off and putting it back makes the new role show.
    m_sendStatus->style()->unpolish(m_sendStatus);
    m_sendStatus->style()->polish(m_sendStatus);
    m_sendStatus->setHidden(false);
    m_sendStatus->setAccessibleName(m_sendStatus->text());
    // The keyboard focus is not on this line, so an alert is what makes a screen reader speak it.
    // It is raised last, when the text, name and visibility are in place.
    QAccessibleEvent shown(m_sendStatus, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
}

bool FeedbackView::handToMailProgram(const std::string& path) {
    const std::string command =
        Feedback::sendmailCommand(TsUninstallUtility::getProductInstallName(),
                                  TsUninstallUtility::getProductBundleVersion().value_or("(null)"), path);
    const std::optional<int> status = platform::shell::systemWithin(command, kMailProgramLimit);
    if (!status) {
        platform::log("The mail program did not finish within %@ seconds; the feedback was not sent",
                      {std::to_string(kMailProgramLimit.count() / 1000)});
        return false;
    }
    if (!platform::process::ExitStatus::fromWaitStatus(*status).exitedWith(0)) {
        platform::log("The mail program failed (wait status %@); the feedback was not sent",
                      {std::to_string(*status)});
        return false;
    }
    return true;
}

void FeedbackView::wait(double seconds) {
    // The platform turns the spinner on a thread of its own; here the pump of non-input
    // events moves it, and user input stays queued as it would there.
    const auto start = std::chrono::steady_clock::now();
    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <= seconds) {
        ui::pumpNonInputEvents();
    }
}

void FeedbackView::showUninstallFailed() {
    // Before the view is loaded there is no label and the call does nothing. awakeFromNib sets the
    // ordinary text, so a call has to come after it to last.
    if (m_viewText != nullptr) {
        m_viewText->setText(
            localizedFormat("IDS_FEEDBACKVIEW_FAILED", TsUninstallUtility::getProductInstallName()));
    }
}
