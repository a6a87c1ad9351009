#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    return ui::ApplicationMain(argc, argv, [] { return std::make_unique<TsUninstallApplicationDelegate>(); });
}
