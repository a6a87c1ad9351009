// The wizard, the widget toolkit and the display probe live in a shared module in the
// bundle, next to the executable, loaded only for a run that may show a window.
#pragma once

// The module's one entry: ui::ApplicationMain with the uninstaller's delegate.
extern "C" int TsUninstallWizardMain(int argc, char** argv);
using WizardMainFunction = int (*)(int argc, char** argv);
inline constexpr const char* kWizardMainSymbol = "TsUninstallWizardMain";

// Loads the module found next to the running executable (/proc/self/exe) and runs its
// entry with the untouched command line. Returns the process's exit status; where the
// module cannot be loaded, says so on stderr and returns 1.
int runWizardModule(int argc, char** argv);
