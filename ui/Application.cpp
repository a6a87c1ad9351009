#include "ui/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>
#include <string>

#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/Path.h"
#include "platform/ProcessInfo.h"
#include "platform/Services.h"
#include "ui/Display.h"
#include "ui/Event.h"
#include "ui/QtAlert.h"
#include "ui/Window.h"

namespace ui {
namespace {

bool& widgetsInUse() {
    static bool inUse = false;
    return inUse;
}

QPointer<Window>& lastMainWindow() {
    static QPointer<Window> window;
    return window;
}

// A standard icon that is made when it is first drawn or measured. The style makes its
// icons from image files as soon as a control that might show one is created (a menu
// bar's overflow arrow), and telling those files' format loads every image plugin on the
// machine; most of these icons are never shown.
class DeferredStandardIcon final : public QIconEngine {
public:
    DeferredStandardIcon(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : m_style(style), m_which(which), m_widget(widget) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    QIconEngine* clone() const override { return new DeferredStandardIcon(m_style, m_which, m_widget); }

private:
    const QIcon& icon() {
        if (!m_made) {
            m_made = true;
            m_icon = m_style->standardIcon(m_which, nullptr, m_widget);
        }
        return m_icon;
    }

    const QStyle* m_style;
    QStyle::StandardPixmap m_which;
    QPointer<const QWidget> m_widget;
    bool m_made = false;
    QIcon m_icon;
};

class DeferredIconStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option != nullptr) {
            return QProxyStyle::standardIcon(which, option, widget);  // an option is not kept
        }
        return QIcon(new DeferredStandardIcon(baseStyle(), which, widget));
    }
    // Dialogs keep the wizard's order (Cancel on the left, the default on the right, as
    // Back and Continue), and their buttons show words alone, as the wizard's do.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonLayout) {
            return QDialogButtonBox::GnomeLayout;
        }
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void installApplicationStyle() {
    QApplication::setStyle(new DeferredIconStyle);
}

int ApplicationMain(int argc, char** argv, const DelegateFactory& makeDelegate) {
    platform::ProcessInfo::setArguments(argc, argv);

    // Qt would take options such as -reverse or -display from the command line; it gets
    // the program name alone: the running executable's own file name, which Qt makes the
    // application's name and its windows' class. The array must outlive the application
    // object.
    static std::string programName =
        platform::path::lastComponent(platform::Bundle::mainBundle().executablePath());
    static char* qtArguments[] = {programName.data(), nullptr};
    int qtArgumentCount = 1;

    std::unique_ptr<QCoreApplication> application;
    QtAlert dialogAlert;
    // While the event loop runs, terminate ends it; with widgets, alerts are dialogs.
    platform::Services wiring{.terminate = [] { QCoreApplication::quit(); }};
    widgetsInUse() = hasUsableDisplay();
    if (widgetsInUse()) {
        application = std::make_unique<QApplication>(qtArgumentCount, qtArguments);
        releaseDisplayProbe();  // the application holds its own connection now
        installApplicationStyle();
        wiring.alert = &dialogAlert;
        installEventTracker();
    } else {
        application = std::make_unique<QCoreApplication>(qtArgumentCount, qtArguments);
    }
    const platform::ScopedServices installed(std::move(wiring));

    std::unique_ptr<ApplicationDelegate> delegate = makeDelegate();
    QTimer::singleShot(0, application.get(), [&delegate] { delegate->applicationDidFinishLaunching(); });
    application->exec();

    const int status = delegate->exitStatus();
    delegate.reset();
    return status;
}

bool Application::hasDisplay() {
    return widgetsInUse();
}

bool Application::mayOpenWindow() {
    // Windows need the widget application, which is made only where a display is usable.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void Application::terminate() {
    platform::services()->terminate();
}

QWidget* Application::keyWindow() {
    return QApplication::activeWindow();
}

Window* Application::mainWindow() {
    Window* window = lastMainWindow().data();
    if (window == nullptr || !window->isVisible() || QApplication::activeWindow() == nullptr) {
        return nullptr;
    }
    return window;
}

void Application::noteMainWindow(Window* window) {
    lastMainWindow() = window;
}

}  // namespace ui
