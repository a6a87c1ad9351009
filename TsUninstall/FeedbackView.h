// Page 3 of the wizard: asks why the product was removed (a reason list, name, e-mail,
// notes and whether the sender may be contacted) and offers Send.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <string>

#include "TsUninstall/MultipleViewController.h"
#include "TsUninstall/NSTextFieldCustom.h"
#include "ui/Controls.h"

class FeedbackView final : public MultipleViewController {
public:
    FeedbackView() : MultipleViewController("FeedbackView") {}

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;
    // The page's text for a visit after an uninstallation that did not finish.
    void showUninstallFailed();
    void populateUninstallReasons();
    void initializeTabSequence() override;
    // The Send button's action: writes the report as the mail file, hands it to the mail
    // program and removes it; once per run.
    void onClickSend(QObject* sender);
    // Holds the main thread for more than `seconds`. Only non-input events are handled
    // meanwhile (the spinner turns); clicks and keys wait until after.
    void wait(double seconds);

    // The longest the page waits for the mail program before it gives the send up.
    static constexpr std::chrono::milliseconds kMailProgramLimit{30000};

    ui::PopUpButton* m_cmbboxReason = nullptr;
    NSTextFieldCustom* m_txtName = nullptr;
    NSTextFieldCustom* m_txtEmail = nullptr;
    NSTextFieldCustom* m_txtNotes = nullptr;
    QCheckBox* m_chkboxContactMe = nullptr;
    QPushButton* m_btnSend = nullptr;
    ui::ProgressIndicator* m_progressCircle = nullptr;
    QLabel* m_viewText = nullptr;
    QLabel* m_sendStatus = nullptr;  // under Send: thanks after a send, or that it failed
    bool m_emailSent = false;

private:
    void localizeLayoutTexts(ui::Nib& nib);
    // Runs the mail program on the file at `path`, waiting through the wait hook for at
    // most kMailProgramLimit; true when it took the message.
    bool handToMailProgram(const std::string& path);
};
