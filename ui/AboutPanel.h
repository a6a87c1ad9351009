// The standard About panel: the application's icon, name, version and copyright in a small
// window of its own. It is not modal; showing it again brings the one panel to the front.
#pragma once

#include <QPixmap>
#include <QString>
#include <QVariantMap>

class QWidget;

namespace ui {

// Option keys, as the panel reads them; any of them may be missing.
inline const QString kAboutVersion = QStringLiteral("Version");
inline const QString kAboutApplicationName = QStringLiteral("ApplicationName");
inline const QString kAboutApplicationIcon = QStringLiteral("ApplicationIcon");  // a QPixmap
inline const QString kAboutCopyright = QStringLiteral("Copyright");

void orderFrontStandardAboutPanelWithOptions(const QVariantMap& options);

// The panel while it is open, else null.
QWidget* standardAboutPanel();

// The application's own icon: the window icon when one is set, else the style's.
QPixmap applicationIcon();

}  // namespace ui
