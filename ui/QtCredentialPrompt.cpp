#include "ui/QtCredentialPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/Bundle.h"
#include "platform/Format.h"
#include "ui/RunLoop.h"

namespace ui {
namespace {

// The texts come from the bundle's strings table when it has them.
QString text(const char* key, const char* english) {
    return QString::fromStdString(platform::Bundle::mainBundle().localizedString(key, english, std::nullopt));
}

}  // namespace

std::optional<platform::Credentials> QtCredentialPrompt::ask(const platform::CredentialRequest& request) {
    const QString program = QString::fromStdString(request.programName);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("credentialPrompt");
    dialog.setWindowTitle(program);
    dialog.setModal(true);

    auto* icon = new QLabel;
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* heading = new QLabel(QString::fromStdString(platform::format(
        text("IDS_AUTH_MSG", "%@ wants to make changes.").toStdString(), {request.programName})));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading->setFont(headingFont);
    heading->setWordWrap(true);
    auto* explanation =
        new QLabel(text("IDS_AUTH_INF", "Enter an administrator's name and password to allow this."));
    explanation->setWordWrap(true);
    auto* failure = new QLabel(text("IDS_AUTH_FAILED", "The name or password was not correct. Try again."));
    failure->setObjectName("failure");
    failure->setWordWrap(true);
    failure->setStyleSheet("color: #c62828;");
    failure->setVisible(request.previousAttemptFailed);

    auto* userName = new QLineEdit(QString::fromStdString(request.defaultUserName));
    userName->setObjectName("userName");
    auto* password = new QLineEdit;
    password->setObjectName("password");
    password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(text("IDS_AUTH_USER", "User name:"), userName);
    form->addRow(text("IDS_AUTH_PASSWORD", "Password:"), password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(text("IDS_BTN_OK", "OK"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(text("IDS_BTN_CANCEL", "Cancel"));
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
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(420);

    (userName->text().isEmpty() ? userName : password)->setFocus();
    int answer = QDialog::Rejected;
    {
        ModalScope modal;  // the key poll must not see the keys typed here
        answer = dialog.exec();
    }
    std::optional<platform::Credentials> credentials;
    if (answer == QDialog::Accepted) {
        QByteArray passwordBytes = password->text().toUtf8();
        credentials = platform::Credentials{userName->text().toStdString(),
                                            platform::SecureString(std::string_view(passwordBytes))};
        passwordBytes.fill('\0');
    }
    // Qt's copies of the text cannot be locked; at least the field forgets it now.
    password->clear();
    return credentials;
}

}  // namespace ui
