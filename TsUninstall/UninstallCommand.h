// The command line and the runs that need no window: the dry run's plan and the silent
// uninstallation. The program's headless start uses it on its own; the wizard's delegate
// builds on it, so that both read the same options and run the same job.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/SecureString.h"

struct UninstallRecord;

namespace platform {
class CredentialPrompt;
}

class UninstallCommand {
public:
    // Reads the options from platform::ProcessInfo::arguments(); a password given with
    // -password is wiped from the process's argument memory at once.
    void parseParameters();
    // Whether this run may open any window, alert or dialog: never with -silent and
    // -exitstatus, nor in a dry run. Every window of a silent run is decided here.
    bool mayShowWindows() const;
    // The same question of `arguments` (the process's, program path first), asked before
    // anything is read for the run: nothing is logged, taken or wiped.
    static bool argumentsMayShowWindows(const std::vector<std::string>& arguments);
    // -dryrun: prints the plan on stdout, changes nothing. Returns the exit status: 0
    // unless -exitstatus asks for the outcome's (UninstallPlan.h).
    int printUninstallPlan();
    // The silent uninstallation. `dialogPrompt` asks for the administrator in a window
    // when there is no terminal to ask on; null where no window can be opened. Returns
    // the exit status, as printUninstallPlan does.
    int uninstallWithoutWindow(platform::CredentialPrompt* dialogPrompt);
    // The window mode's answer where no display can be used, on stderr.
    static void reportNoDisplay();

    bool isSilent = false;
    bool savePreferences = false;
    std::optional<std::string> userName;
    std::optional<platform::SecureString> password;
    bool dryRun = false;
    bool exitStatusRequested = false;
    bool passwordFromStandardInput = false;
    std::optional<std::string> reportPath;

private:
    // Fills the options from `arguments`; with `forTheRun`, takes the password (wiping it
    // from the process's argument memory) and logs what is ignored.
    void parseArguments(const std::vector<std::string>& arguments, bool forTheRun);
    // -passwordstdin: one line of standard input into `password`, or a line saying why not.
    void readPasswordFromStandardInput();
    // -report: `record` and this run's facts, from `started` until now, as the JSON report.
    void writeReportIfAsked(std::chrono::system_clock::time_point started,
                            const UninstallRecord& record) const;
};
