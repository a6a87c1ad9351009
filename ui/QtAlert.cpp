#include "ui/QtAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/Application.h"
#include "ui/DialogLook.h"
#include "ui/RunLoop.h"
#include "ui/Window.h"

namespace ui {

int QtAlert::runModal(const platform::AlertRequest& request) {
    // Whatever its style, the alert speaks for the uninstaller and shows its icon.
    // Over the wizard's window, as a window of its own (transient for it).
    QMessageBox box(Application::mainWindow() != nullptr ? static_cast<QWidget*>(Application::mainWindow())
                                                         : QApplication::activeWindow());
    applyDialogLook(&box);
    box.setIconPixmap(uninstallerIcon(64));
    box.setText(QString::fromStdString(request.messageText));
    box.setInformativeText(QString::fromStdString(request.informativeText));
    std::vector<QAbstractButton*> buttons;
    const std::vector<std::string> titles =
        request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
    for (const std::string& title : titles) {
        // Accept and reject roles keep the first button the default and Escape on the last.
        const bool first = buttons.empty();
        QPushButton* button = box.addButton(QString::fromStdString(title),
                                            first ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (first) {
            box.setDefaultButton(button);
        }
        buttons.push_back(button);
    }
    {
        ModalScope modal;  // the key poll and our performs wait until the alert is answered
        box.exec();
    }
    // The window behind takes the keys again, also where no window manager hands them back.
    if (QWidget* owner = box.parentWidget()) {
        owner->activateWindow();
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return platform::kAlertFirstButtonReturn + static_cast<int>(i);
        }
    }
    // Closed without a button: the last one (the cancel role) answers.
    return platform::kAlertFirstButtonReturn + static_cast<int>(buttons.size()) - 1;
}

}  // namespace ui
