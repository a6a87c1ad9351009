#include "ui/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "platform/Alert.h"
#include "platform/ProcessInfo.h"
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

}  // namespace

int ApplicationMain(int argc, char** argv, const DelegateFactory& makeDelegate) {
    platform::ProcessInfo::setArguments(argc, argv);

    // Qt would take options such as -reverse or -display from the command line; it gets
    // the program name alone. The array must outlive the application object.
    static char programName[] = "TsUninstall";
    static char* qtArguments[] = {programName, nullptr};
    int qtArgumentCount = 1;

    std::unique_ptr<QCoreApplication> application;
    QtAlert dialogAlert;
    widgetsInUse() = hasUsableDisplay();
    if (widgetsInUse()) {
        application = std::make_unique<QApplication>(qtArgumentCount, qtArguments);
        platform::setAlert(&dialogAlert);
        installEventTracker();
    } else {
        application = std::make_unique<QCoreApplication>(qtArgumentCount, qtArguments);
    }

    std::unique_ptr<ApplicationDelegate> delegate = makeDelegate();
    QTimer::singleShot(0, application.get(), [&delegate] { delegate->applicationDidFinishLaunching(); });
    application->exec();

    delegate.reset();
    platform::setAlert(nullptr);
    return 0;  // the process always ends normally
}

bool Application::hasDisplay() {
    return widgetsInUse();
}

std::function<void()>& terminateHook() {
    static std::function<void()> hook;
    return hook;
}

void Application::setTerminateHook(std::function<void()> hook) {
    terminateHook() = std::move(hook);
}

void Application::terminate() {
    if (terminateHook()) {
        terminateHook()();
        return;
    }
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->quit();
    }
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
