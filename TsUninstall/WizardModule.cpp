/*
 * Locates the wizard module beside the executable, loads it and hands the command line to its
 * entry; a failure at any of these steps leaves the entry null and ends in one message.
 */
#include "TsUninstall/WizardModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int runWizardModule(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string module = (executable.parent_path() / TS_WIZARD_MODULE).string();
    // Kept loaded until the process ends: Qt's exit handlers run code of the module.
    void* handle = error ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        handle != nullptr ? reinterpret_cast<WizardMainFunction>(dlsym(handle, kWizardMainSymbol)) : nullptr;
    if (entry == nullptr) {
        // When the executable's link could not be read, dlopen never ran and dlerror has nothing
        // to tell, so the module's path is printed instead.
        const char* why = dlerror();
        std::fprintf(stderr,
                     "TsUninstall: the uninstaller's window cannot be loaded; the bundle is damaged (%s).\n",
                     why != nullptr ? why : module.c_str());
        return 1;
    }
    return entry(argc, argv);
}
