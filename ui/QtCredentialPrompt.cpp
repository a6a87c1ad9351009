/*
 * Asks for a user name and password in a modal dialog built in code, and blocks until it is
 * answered. The widgets are made first, then arranged in nested layouts, and the dialog runs
 * inside a ModalScope. Its result decides whether the typed text becomes Credentials or the caller
 * gets an empty optional.
 */
#include "ui/QtCredentialPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Application.h"
#include "ui/DialogLook.h"
#include "ui/RunLoop.h"
#include "ui/Window.h"

namespace ui {

std::optional<platform::Credentials> QtCredentialPrompt::ask(const platform::CredentialRequest& request) {
    const QString program = QString::fromStdString(request.programName);
    // With neither a main window nor an active one the parent is null, and the dialog stands
    // alone; the step that reactivates the owner allows for that.
    QDialog dialog(Application::mainWindow() != nullptr ? static_cast<QWidget*>(Application::mainWindow())
                                                        : QApplication::activeWindow());
    dialog.setObjectName("credentialPrompt");
    applyDialogLook(&dialog);
    dialog.setWindowTitle(program);
    dialog.setModal(true);

    // The widgets start without a parent. They come to belong to the dialog through the layouts,
    // and go with it when it leaves the stack.
    auto* icon = new QLabel;
    icon->setPixmap(uninstallerIcon(48));
    icon->setAlignment(Qt::AlignTop);
    const platform::CredentialTexts& words = request.texts;
    auto* heading = new QLabel(QString::fromStdString(words.heading));
    heading->setObjectName("heading");
    heading->setWordWrap(true);
    auto* explanation = new QLabel(QString::fromStdString(words.explanation));
    explanation->setObjectName("explanation");
    explanation->setWordWrap(true);
    auto* failure = new QLabel(QString::fromStdString(words.failure));
    failure->setObjectName("failure");
    failure->setWordWrap(true);
    failure->setVisible(request.previousAttemptFailed);

    auto* userName = new QLineEdit(QString::fromStdString(request.defaultUserName));
    userName->setObjectName("userName");
    auto* password = new QLineEdit;
    password->setObjectName("password");
    password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QString::fromStdString(words.userNameLabel), userName);
    form->addRow(QString::fromStdString(words.passwordLabel), password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(words.okButton));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(words.cancelButton));
    // Return answers OK wherever the focus is; Cancel never takes the default by focus.
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    // The button box only emits signals; without these two connections OK and Cancel would not end
    // exec().
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* texts = new QVBoxLayout;
    texts->addWidget(heading);
    texts->addWidget(explanation);
    texts->addWidget(failure);
    texts->addSpacing(6);
    texts->addLayout(form);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    // The stretch of 1 gives spare width to the texts, while the icon column gets none.
    top->addLayout(texts, 1);
    // Constructed on the dialog, this layout becomes its top one, and the layouts nested in it
    // hand their widgets to the dialog.
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(420);

    (userName->text().isEmpty() ? userName : password)->setFocus();
    int answer = QDialog::Rejected;
    {
        // The scope ends as soon as exec() returns, before the owner is activated and the answer
        // read.
        ModalScope modal;  // the key poll must not see the keys typed here
        answer = dialog.exec();
    }
    // The window behind takes the keys again, also where no window manager hands them back.
    if (QWidget* owner = dialog.parentWidget()) {
        owner->activateWindow();
    }
    // Stays empty after Cancel, Escape or closing the window, so callers can tell a refusal from
    // an answer. Accepted fields are not checked: an empty name or password is passed on as typed.
    std::optional<platform::Credentials> credentials;
    if (answer == QDialog::Accepted) {
        // A named array, because the string_view below points into it and its bytes are to be
        // overwritten afterwards.
        QByteArray passwordBytes = password->text().toUtf8();
        credentials = platform::Credentials{userName->text().toStdString(),
                                            platform::SecureString(std::string_view(passwordBytes))};
        // Must come after the SecureString is made from these bytes, or it would be given zeros.
        passwordBytes.fill('\0');
    }
    // Qt's copies of the text cannot be locked; at least the field forgets it now.
    password->clear();
    return credentials;
}

}  // namespace ui
