#include "ui/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "platform/Alert.h"
#include "platform/ProcessInfo.h"
#include "ui/Display.h"
#include "ui/QtAlert.h"

namespace ui {
namespace {

bool& widgetsInUse() {
    static bool inUse = false;
    return inUse;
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

bool Application::hasDisplay() { return widgetsInUse(); }

void Application::terminate() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->quit();
    }
}

}  // namespace ui
