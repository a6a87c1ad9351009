#include "TsUninstall/HeadlessStart.h"
#include "TsUninstall/WizardModule.h"

int main(int argc, char** argv) {
    // A run that shows no window, because it may not or because no display can be named,
    // needs nothing of the widget toolkit, and loading it would cost most of the start.
    if (runsWithoutToolkit(argc, argv)) {
        return runHeadless(argc, argv);
    }
    return runWizardModule(argc, argv);
}
