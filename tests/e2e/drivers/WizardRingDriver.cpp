// The wizard's window as the program shows it, on an X display, for the test that walks
// the tab ring with real key presses and reads through AT-SPI what a screen reader is told.
// The uninstall service only answers (the product is not running, each run is done at
// once), the right is granted by a test backend, and the mail program is never started:
// nothing is removed and nothing is sent. Continue on the Feedback page ends it.
//
//   DISPLAY=:N ts_wizard_ring_driver BUNDLE
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "TsUninstall/TsUninstallService.h"
#include "TsUninstall/TsUninstallView.h"
#include "TsUninstall/UninstallPlan.h"
#include "platform/Bundle.h"
#include "platform/ProcessInfo.h"
#include "platform/Services.h"
#include "support/TestAuthorizationBackend.h"
#include "ui/Application.h"
#include "ui/Event.h"
#include "ui/QtAlert.h"
#include "ui/Window.h"

namespace {

class AnsweringService final : public TsUninstallService {
public:
    bool isRunningProduct(const std::string& /*productWord*/) override { return false; }
    int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* /*authorization*/,
                                              bool /*savePreferences*/,
                                              UninstallRecord* /*record*/) override {
        return 1;
    }
    UninstallRecord planUninstall(bool /*savePreferences*/) override { return {}; }
    platform::OSStatus releaseAuthorization(platform::AuthorizationRef authorization) override {
        return platform::AuthorizationFree(authorization, platform::kAuthorizationFlagDefaults);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("usage: DISPLAY=:N ts_wizard_ring_driver BUNDLE\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The program's own name, which is its windows' class and its name for AT-SPI.
    static char programName[] = "TsUninstall";
    static char* qtArguments[] = {programName, nullptr};
    int qtArgc = 1;
    QApplication application(qtArgc, qtArguments);
    platform::ProcessInfo::setArguments(1, qtArguments);
    ui::QtAlert alert;
    const platform::ScopedServices services(
        {.alert = &alert,
         .authorizationBackend = std::make_shared<testsupport::TestAuthorizationBackend>(),
         .shellRunner = [](const std::string& /*commandLine*/) { return 0; },
         .programRunner = [](const std::vector<std::string>& /*words*/) { return 0; },
         .boundedShellRunner = [](const std::string& /*commandLine*/,
                                  std::chrono::milliseconds /*limit*/) { return std::optional<int>(0); },
         .mainBundle = std::make_shared<platform::Bundle>(argv[1]),
         .terminate = [] { QTimer::singleShot(0, [] { QCoreApplication::quit(); }); }});
    ui::installApplicationStyle();
    ui::installEventTracker();
    AnsweringService service;
    registerWizardNibClasses(service);

    TsUninstallApplicationDelegate delegate;  // for its key poll alone
    QTimer keyPoll;
    QObject::connect(&keyPoll, &QTimer::timeout, [&delegate] { delegate.pollEventChanged(); });
    keyPoll.start(10);
    ui::WindowController controller("MainUninstallWindow");
    if (controller.window() == nullptr) {
        std::fputs("ts_wizard_ring_driver: the wizard's window cannot be loaded\n", stderr);
        return 1;
    }
    delegate.installApplicationMenu(controller.window());
    controller.showWindow();
    return application.exec();
}
