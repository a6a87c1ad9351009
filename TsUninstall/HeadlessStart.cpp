/*
 * Decides whether a run can do without Qt and carries out such a run. runsWithoutToolkit only
 * answers the question; runHeadless does the work and returns the exit status.
 */
#include "TsUninstall/HeadlessStart.h"

#include <string.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TsUninstall/UninstallCommand.h"
#include "platform/ProcessInfo.h"

namespace {

bool isSetAndNotEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool environmentNamesNoDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform != nullptr ? platform : "";
    // The plugin's name ends at the first colon: "vnc:size=800x600" gives "vnc". Without a colon,
    // find returns npos and the whole value is taken.
    const std::string plugin = chosen.substr(0, chosen.find(':'));
    if (!plugin.empty() && plugin != "xcb" && plugin != "wayland") {
        return false;  // offscreen, minimal, vnc, ... need no server
    }
    return !isSetAndNotEmpty("DISPLAY") && !isSetAndNotEmpty("WAYLAND_DISPLAY");
}

bool runsWithoutToolkit(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const bool mayShowWindows = UninstallCommand::argumentsMayShowWindows(arguments);
    // The copy may hold a password; it goes before the run reads its own.
    for (std::string& argument : arguments) {
        // A plain memset could be optimized away, as the strings are not read again. The answer is
        // taken beforehand, because wiping destroys the words it depends on.
        explicit_bzero(argument.data(), argument.size());
    }
    return !mayShowWindows || environmentNamesNoDisplay();
}

int runHeadless(int argc, char** argv) {
    platform::ProcessInfo::setArguments(argc, argv);
    UninstallCommand command;
    command.parseParameters();
    return command.runWithoutDisplay();
}
