#include "TsUninstall/FeedbackView.h"

#include <chrono>

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"

namespace {

QString localized(const char* key) {
    return QString::fromStdString(TsUninstallUtility::getLocalizedStringforKey(key));
}

}  // namespace

void FeedbackView::connectFields(ui::Nib& nib) {
    m_cmbboxReason = nib.field<ui::PopUpButton>("m_cmbboxReason");
    m_txtName = nib.field<NSTextFieldCustom>("m_txtName");
    m_txtEmail = nib.field<NSTextFieldCustom>("m_txtEmail");
    m_txtNotes = nib.field<NSTextFieldCustom>("m_txtNotes");
    m_chkboxContactMe = nib.field<QCheckBox>("m_chkboxContactMe");
    m_btnSend = nib.field<QPushButton>("m_btnSend");
    m_progressCircle = nib.field<ui::ProgressIndicator>("m_progressCircle");
    m_viewText = nib.field<QLabel>("m_viewText");
    if (m_btnSend != nullptr) {
        QObject::connect(m_btnSend, &QPushButton::clicked, m_btnSend, [this] { onClickSend(m_btnSend); });
    }
    localizeLayoutTexts(nib);
}

// The labels, the box's title and Send keep the layout's English unless the strings
// table has a text for them.
void FeedbackView::localizeLayoutTexts(ui::Nib& nib) {
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    auto relabel = [&bundle](auto* control, const char* key) {
        if (control != nullptr) {
            const std::string layoutText = control->text().toStdString();
            control->setText(QString::fromStdString(bundle.localizedString(key, layoutText, std::nullopt)));
        }
    };
    QWidget* root = nib.root();
    relabel(root->findChild<QLabel*>("reasonLabel"), "IDS_FEEDBACK_REASON");
    relabel(root->findChild<QLabel*>("nameLabel"), "IDS_FEEDBACK_NAME");
    relabel(root->findChild<QLabel*>("emailLabel"), "IDS_FEEDBACK_EMAIL");
    relabel(root->findChild<QLabel*>("notesLabel"), "IDS_FEEDBACK_NOTES");
    relabel(m_chkboxContactMe, "IDS_FEEDBACK_CONTACTME");
    relabel(m_btnSend, "IDS_BTN_SEND");
}

void FeedbackView::awakeFromNib() {
    m_viewText->setText(localized("IDS_FEEDBACKVIEW"));
    m_progressCircle->setHidden(true);
    populateUninstallReasons();
    initializeTabSequence();
}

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
    // Sending the report is not built yet: Send does nothing.
}

void FeedbackView::wait(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <= seconds) {
    }
}
