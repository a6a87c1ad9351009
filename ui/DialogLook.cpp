/*
 * Gives dialogs their title, style sheet and icon. The name is looked up afresh at each call:
 * first the one set by setUninstallerName, then the bundle's entries, then Qt's application name.
 * applyDialogLook copies it into the title, so a dialog already set up keeps its old title when
 * the name changes later.
 */
#include "ui/DialogLook.h"

#include <QGuiApplication>
#include <QWidget>

#include "platform/Bundle.h"
#include "ui/AboutPanel.h"

namespace ui {
namespace {

// The same rules as the wizard window's own sheet, so that a dialog in front of it reads as
// part of it; keyboard focus has a ring of its own, apart from the pressed look.
constexpr const char* kDialogStyleSheet = R"(
QDialog, QMessageBox { background: #ffffff; }
QDialog *, QMessageBox * { font-family: "Inter", "DejaVu Sans", sans-serif; font-size: 13px; color: #27303d; }
QLabel#heading, QLabel#applicationName { font-size: 15px; font-weight: 600; color: #141b26; }
QLabel#failure { color: #c62828; }
QLabel#qt_msgbox_label { font-size: 14px; font-weight: 600; color: #141b26; }
QLabel#qt_msgbox_informativelabel { min-width: 320px; }
QLabel#copyright, QLabel#version { font-size: 11px; color: #4a5566; }
QPushButton { min-width: 92px; min-height: 30px; padding: 0 16px; border-radius: 6px;
  border: 1px solid #c9d0da; background: #ffffff; color: #1f2733; font-weight: 500; }
QPushButton:focus { border: 2px solid #3d8bfd; padding: 0 15px; }
QPushButton:pressed { background: #e6ebf2; }
QPushButton:default { background: #2f7cf6; border: 1px solid #2a6fdc; color: #ffffff; }
QPushButton:default:focus { border: 2px solid #a8c8ff; padding: 0 15px; }
QPushButton:default:pressed { background: #1f5fcc; }
QLineEdit { min-height: 28px; padding: 0 8px; border: 1px solid #c9d0da; border-radius: 5px; background: #ffffff;
  selection-background-color: #bcd5fd; selection-color: #141b26; }
QLineEdit:focus { border: 2px solid #3d8bfd; padding: 0 7px; }
)";

}  // namespace

namespace {
// Created on first use and kept for the life of the process. Empty means that no name was chosen,
// so setting an empty name brings the bundle's back.
QString& chosenName() {
    static QString name;
    return name;
}
}  // namespace

void setUninstallerName(const QString& name) {
    chosenName() = name;
}

QString uninstallerName() {
    if (!chosenName().isEmpty()) {
        return chosenName();
    }
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        // An entry that is present but empty is passed over like a missing one.
        if (const std::optional<std::string> name = bundle.infoString(key); name && !name->empty()) {
            return QString::fromStdString(*name);
        }
    }
    return QCoreApplication::applicationName();
}

QPixmap uninstallerIcon(int side) {
    QPixmap icon;
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    if (const std::optional<std::string> file = bundle.infoString("CFBundleIconFile")) {
        // Splits at the last dot: "my.app.png" is looked up as "my.app" with type "png", and a
        // name without a dot is passed on with no type.
        const size_t dot = file->rfind('.');
        const std::optional<std::string> path =
            dot == std::string::npos ? bundle.pathForResource(*file, std::nullopt)
                                     : bundle.pathForResource(file->substr(0, dot), file->substr(dot + 1));
        if (path) {
            icon = QPixmap(QString::fromStdString(*path));
        }
    }
    // Covers a missing entry, a file that was not found and an image that Qt could not load.
    if (icon.isNull()) {
        icon = applicationIcon();
    }
    // Drawn at the densest screen's pixels, so that it stays sharp at 2x.
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no screen to ask, and the ratio is 1.
    const qreal ratio = application != nullptr ? application->devicePixelRatio() : 1.0;
    // At side 64 and ratio 2 the icon is scaled to fit 128 by 128 pixels; the ratio set below
    // makes it count as 64 again in layouts. An oblong icon keeps its shape and is smaller on one
    // side.
    QPixmap sharp = icon.scaled(qRound(side * ratio), qRound(side * ratio), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation);
    sharp.setDevicePixelRatio(ratio);
    return sharp;
}

void applyDialogLook(QWidget* dialog) {
    dialog->setWindowTitle(uninstallerName());
    // A sheet set on the dialog reaches its child widgets as well.
    dialog->setStyleSheet(kDialogStyleSheet);
}

}  // namespace ui
