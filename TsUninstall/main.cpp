#include "TsUninstall/HeadlessStart.h"
#include "TsUninstall/WizardModule.h"

int main(int argc, char** argv) {
    // Where no display can be named, no window can be shown: the run needs nothing of the
    // widget toolkit, and loading it would cost most of the start.
    if (environmentNamesNoDisplay()) {
        return runHeadless(argc, argv);
    }
    return runWizardModule(argc, argv);
}
