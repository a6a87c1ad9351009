// The wizard module's entry (WizardModule.h).
#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "TsUninstall/WizardModule.h"
#include "ui/Application.h"

// C linkage keeps the name unmangled and default visibility exports it, so dlsym finds it by
// kWizardMainSymbol.
extern "C" __attribute__((visibility("default"))) int TsUninstallWizardMain(int argc, char** argv) {
    return ui::ApplicationMain(argc, argv, [] { return std::make_unique<TsUninstallApplicationDelegate>(); });
}
