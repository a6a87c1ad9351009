/*
 * Builds a small dialog from a map of options and shows it without waiting for it to close. Each
 * request destroys the dialog still open and makes a new one, so at most one exists. A shared
 * guarded pointer remembers it between calls and is what standardAboutPanel() reads.
 */
#include "ui/AboutPanel.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/Application.h"
#include "ui/DialogLook.h"
#include "ui/Window.h"

namespace ui {
namespace {

// QPointer turns null by itself when the dialog is destroyed, so after the user closes the panel
// nothing dangles and deleting it again is harmless.
QPointer<QDialog>& panel() {
    static QPointer<QDialog> current;
    return current;
}

QLabel* centredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

void orderFrontStandardAboutPanelWithOptions(const QVariantMap& options) {
    delete panel();  // the panel shows the latest options
    // Over the wizard's window, transient for it, as every window the program opens.
    auto* dialog = new QDialog(Application::mainWindow(), Qt::Dialog | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("StandardAboutPanel");
    const QString name = options.value(kAboutApplicationName).toString();
    applyDialogLook(dialog);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(8);

    auto* icon = new QLabel(dialog);
    icon->setObjectName("icon");
    icon->setAlignment(Qt::AlignHCenter);
    const QPixmap pixmap = options.value(kAboutApplicationIcon).value<QPixmap>();
    // Without a picture the label stays in the layout, empty.
    if (!pixmap.isNull()) {
        const qreal ratio = dialog->devicePixelRatioF();
        // Scaled in device pixels, then marked with the ratio so that it is laid out in logical
        // ones: at ratio 2 a 200x100 picture becomes 128x64 pixels and takes up 64x32.
        QPixmap scaled = pixmap.scaled(QSize(64, 64) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        icon->setPixmap(scaled);
    }
    layout->addWidget(icon);

    QLabel* title = centredLabel(name, dialog);
    title->setObjectName("applicationName");
    layout->addWidget(title);

    const QString version = options.value(kAboutVersion).toString();
    // With no version the label is left blank, not "Version" with nothing after it.
    QLabel* versionLabel =
        centredLabel(version.isEmpty() ? QString() : QObject::tr("Version %1").arg(version), dialog);
    versionLabel->setObjectName("version");
    layout->addWidget(versionLabel);

    QLabel* copyright = centredLabel(options.value(kAboutCopyright).toString(), dialog);
    copyright->setObjectName("copyright");
    layout->addWidget(copyright);

    // The side margins leave 256 of these 320 for the labels, so longer text wraps and adds
    // height.
    dialog->setFixedWidth(320);
    panel() = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QWidget* standardAboutPanel() {
    return panel();
}

QPixmap applicationIcon() {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // 128 is the size asked for; an icon that has only smaller pictures may give a smaller
        // one.
        return icon.pixmap(128, 128);
    }
    return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(128, 128);
}

}  // namespace ui
