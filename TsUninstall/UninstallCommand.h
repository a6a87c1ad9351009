// The command line and the runs that need no window: the dry run's plan and the silent
// uninstallation. The program's headless start uses it on its own; the wizard's delegate
// holds one, so that both read the same options and run the same job.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/SecureString.h"

struct ReportRun;
struct UninstallRecord;

namespace platform {
class CredentialPrompt;
}

class UninstallCommand {
public:
    // Reads the options from platform::ProcessInfo::arguments(); a password given with
    // -password is wiped from the process's argument memory at once. What no option takes
    // is kept for refusalOfCommandLine.
    void parseParameters();
    // Says in a log line what the command line held that is not understood: each argument
    // that is no option, an option without its value, -passwordstdin without -username.
    // Without -exitstatus all of that is ignored (one line each) and the result is absent.
    // With -exitstatus such a command line is a usage error: one line, and the result is
    // kExitUsage, after which the caller does nothing at all.
    std::optional<int> refusalOfCommandLine() const;
    // The run where no display can be named, after parseParameters: the usage check, then
    // the dry run, the silent run, or the window mode's "no display" answer. Returns the
    // process's exit status.
    int runWithoutDisplay();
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
    // The window mode where no display can be used: reportNoDisplay, and the exit status
    // (kExitNoWindowPossible with -exitstatus, else 0).
    int windowModeWithoutDisplay() const;

    bool isSilent = false;
    bool savePreferences = false;
    std::optional<std::string> userName;
    std::optional<platform::SecureString> password;
    bool dryRun = false;
    bool exitStatusRequested = false;
    bool passwordFromStandardInput = false;
    std::optional<std::string> reportPath;
    // -allusers: as root, the per-user steps in every user's home too (UserHomes.h).
    bool allUsers = false;

private:
    // What parseParameters found that no option takes, in order.
    std::vector<std::string> m_notOptions;
    // The option that ended the command line without its value, if one did.
    std::optional<std::string> m_optionWithoutValue;

    // Fills the options from `arguments`; with `forTheRun`, takes the password and wipes
    // it (and a word that may be one) from the process's argument memory.
    void parseArguments(const std::vector<std::string>& arguments, bool forTheRun);
    // -passwordstdin: one line of standard input into `password`, or a line saying why not.
    void readPasswordFromStandardInput();
    // -report: a path that the report may not be written to (reportPathRefusal) is
    // refused with one Error line before the run starts, and no report is written.
    void refuseReportPathIfUnfit();
    // -report: `record` and this run's facts, from `started` until now, as the JSON report.
    void writeReportIfAsked(std::chrono::system_clock::time_point started,
                            const UninstallRecord& record) const;
    // After a hand-over: the report's two finished versions beside it, and their names
    // told to the finalizer, which puts the one that fits in its place when it is done.
    void handReportToFinalizer(const UninstallRecord& record, const ReportRun& run) const;
};
