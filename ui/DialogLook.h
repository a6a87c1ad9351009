// What alerts, panels and the administrator dialog share with the wizard's window: the
// uninstaller's name as their title, its icon in place of the stock ones, and the
// wizard's type and buttons.
#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace ui {

// The bundle's display name, else its name, else the program's name.
QString uninstallerName();
// Makes `name` the uninstaller's name in every dialog from now on, in place of the bundle's.
void setUninstallerName(const QString& name);
// The bundle's icon file at `side` pixels (device independent), else the application's icon.
QPixmap uninstallerIcon(int side);
// Gives `dialog` the wizard's type and buttons; its default button takes the accent colour.
void applyDialogLook(QWidget* dialog);

}  // namespace ui
