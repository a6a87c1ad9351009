#include "TsUninstall/TsUninstallApplicationDelegate.h"

#include <cstdio>

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/ProcessInfo.h"
#include "ui/Timer.h"

TsUninstallApplicationDelegate::TsUninstallApplicationDelegate() { parseParameters(); }

void TsUninstallApplicationDelegate::parseParameters() {
    isSilent = false;
    savePreferences = false;
    userName.reset();
    password.reset();

    const std::vector<std::string>& arguments = platform::ProcessInfo::arguments();
    if (arguments.size() < 2) {
        return;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-silent") {
            isSilent = true;
        } else if (argument == "-username") {
            if (++i >= arguments.size()) {
                break;
            }
            userName = arguments[i];
        } else if (argument == "-password") {
            if (++i >= arguments.size()) {
                break;
            }
            password.emplace(arguments[i]);
            // From here on the password lives only in locked memory: ps and
            // /proc/<pid>/cmdline no longer show it.
            platform::ProcessInfo::wipeArgument(i);
        } else if (argument == "-savepreferences") {
            savePreferences = true;
        }
    }
}

void TsUninstallApplicationDelegate::applicationDidFinishLaunching() {
    ui::scheduledTimer(0.01, [this] { pollEventChanged(); }, true);
    if (isSilent) {
        uninstallProductWithoutUI();
    } else {
        uninstallProductWithUI();
    }
}

void TsUninstallApplicationDelegate::uninstallProductWithoutUI() {
    TsUninstallUtility::uninstallProductWithUserName(userName, password, savePreferences);
    // The copy held for the request is not needed any more.
    password.reset();
    ui::Application::terminate();
}

void TsUninstallApplicationDelegate::uninstallProductWithUI() {
    std::fputs("TsUninstall: the wizard window is not available in this build; run with -silent.\n", stderr);
    ui::Application::terminate();
}

void TsUninstallApplicationDelegate::pollEventChanged() {
    // Key presses are relayed to the wizard once it exists; silent mode has no observer.
}
