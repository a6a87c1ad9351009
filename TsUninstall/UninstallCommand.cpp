#include "TsUninstall/UninstallCommand.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/PlanNames.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallPlan.h"
#include "TsUninstall/UninstallReport.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/CredentialPrompt.h"
#include "platform/FileManager.h"
#include "platform/JsonWriter.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/ProcessEndSignal.h"
#include "platform/ProcessInfo.h"
#include "platform/SecretLine.h"
#include "platform/Services.h"
#include "platform/WallClock.h"

namespace {

// What would have been an alert, as a log line: a silent run that reports by its exit
// status waits for nobody.
class LogAlert final : public platform::Alert {
public:
    int runModal(const platform::AlertRequest& request) override {
        platform::log("Alert: %@ %@", {request.messageText, request.informativeText});
        // The caller goes on as if the first button of the alert had been chosen.
        return platform::kAlertFirstButtonReturn;
    }
};

// One line of the plan on standard output. Through stdio, not iostreams: a run that prints
// no plan does not pay for setting up the standard streams and their locale at start.
void printPlanLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// A line of standard input is at most this long; a longer one is no password.
constexpr size_t kMaxPasswordLength = 4096;

// What the log says in place of a word that may be a password.
constexpr const char* kHiddenValue = "(a value that may be a password, not shown)";

// A misspelt -password ("-Password", "--password", "-passwd") is likely followed by the
// password itself: that word is neither logged nor left in the argument memory.
bool looksLikePasswordOption(std::string_view argument) {
    // The word must start with a dash and contain "pass" in any case: "--Password" matches, "pass"
    // and "-report" do not. The exact spellings -password and -passwordstdin are handled by the
    // parser before it asks here.
    if (!argument.starts_with('-')) {
        return false;
    }
    std::string lower;
    for (const char c : argument) {
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 127, hence the cast to unsigned char.
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return lower.find("pass") != std::string::npos;
}

}  // namespace

void UninstallCommand::parseParameters() {
    // True marks the parse for the real run: it keeps the password and wipes it from the argument
    // memory.
    parseArguments(platform::ProcessInfo::arguments(), true);
}

bool UninstallCommand::argumentsMayShowWindows(const std::vector<std::string>& arguments) {
    // A throwaway object parses with false, so answering this question neither stores a password
    // nor wipes an argument that the real parse still needs.
    UninstallCommand probe;
    probe.parseArguments(arguments, false);
    return probe.mayShowWindows();
}

void UninstallCommand::parseArguments(const std::vector<std::string>& arguments, bool forTheRun) {
    // Every field starts over, so parsing twice leaves nothing behind from the first time.
    isSilent = false;
    savePreferences = false;
    userName.reset();
    password.reset();
    dryRun = false;
    exitStatusRequested = false;
    passwordFromStandardInput = false;
    reportPath.reset();
    allUsers = false;
    m_notOptions.clear();
    m_optionWithoutValue.reset();

    // Argument 0 is the program itself, so fewer than two means no options were given.
    if (arguments.size() < 2) {
        return;
    }
    bool hideNext = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The mark covers just the one argument that follows. For "-passwd abc def", "-passwd" is
        // kept by name, "abc" is replaced and wiped, and "def" is kept as typed. A known option in
        // that place is still obeyed.
        const bool hideThis = std::exchange(hideNext, false);
        if (argument == "-silent") {
            isSilent = true;
        } else if (argument == "-username") {
            // The next argument is taken as the value whatever it looks like: "-username -silent"
            // sets the name to "-silent" and does not make the run silent.
            if (++i >= arguments.size()) {
                m_optionWithoutValue = argument;
                break;
            }
            userName = arguments[i];
        } else if (argument == "-password") {
            if (++i >= arguments.size()) {
                m_optionWithoutValue = argument;
                break;
            }
            if (forTheRun) {
                password.emplace(arguments[i]);
                // From here on the password lives only in locked memory: ps and
                // /proc/<pid>/cmdline no longer show it.
                platform::ProcessInfo::wipeArgument(i);
            }
        } else if (argument == "-savepreferences") {
            savePreferences = true;
        } else if (argument == "-dryrun") {
            dryRun = true;
        } else if (argument == "-exitstatus") {
            exitStatusRequested = true;
        } else if (argument == "-passwordstdin") {
            passwordFromStandardInput = true;
        } else if (argument == "-allusers") {
            allUsers = true;
        } else if (argument == "-report") {
            if (++i >= arguments.size()) {
                m_optionWithoutValue = argument;
                break;
            }
            reportPath = arguments[i];
        } else if (hideThis) {
            // The placeholder is stored in place of the word, because these entries are written to
            // the log later.
            m_notOptions.emplace_back(kHiddenValue);
            if (forTheRun) {
                platform::ProcessInfo::wipeArgument(i);
            }
        } else {
            m_notOptions.push_back(argument);
            hideNext = looksLikePasswordOption(argument);
        }
    }
}

std::optional<int> UninstallCommand::refusalOfCommandLine() const {
    // This refusal holds even without -exitstatus, though the run then ends with 0. An empty
    // result from this method means the run may go on; a number is the status to end with.
    if (allUsers && platform::ProcessInfo::effectiveUserIdentifier() != 0) {
        // Only root may act in other users' homes; a run that would do less than asked
        // does nothing.
        platform::log("Error:-allusers needs root: nothing is done");
        return exitStatusRequested ? kExitUsage : 0;
    }
    if (allUsers && !isSilent && !dryRun) {
        platform::log("-allusers is ignored by the wizard, which acts for the user who runs it");
    }
    std::vector<std::string> problems;
    if (!m_notOptions.empty()) {
        std::string names;
        for (const std::string& argument : m_notOptions) {
            // The placeholder goes in bare, while words the user typed are quoted.
            names += (names.empty() ? "" : ", ") +
                     (argument == kHiddenValue ? argument : platform::JsonWriter::quote(argument));
        }
        problems.push_back(names + (m_notOptions.size() == 1 ? " is no option" : " are no options"));
    }
    if (m_optionWithoutValue) {
        problems.push_back(*m_optionWithoutValue + " without its value");
    }
    const bool passwordWithoutName = passwordFromStandardInput && !userName;
    if (passwordWithoutName) {
        problems.push_back("-passwordstdin without -username");
    }
    if (problems.empty()) {
        return std::nullopt;
    }
    // With -exitstatus any problem stops the run. For "-exitstatus -passwordstdin -username" the
    // text is "-username without its value; -passwordstdin without -username". Without it, each
    // problem is only logged and the run goes on.
    if (exitStatusRequested) {
        std::string text;
        for (const std::string& problem : problems) {
            text += (text.empty() ? "" : "; ") + problem;
        }
        platform::log("Error:The command line is not understood (%@): nothing is done (exit status %@)",
                      {text, std::to_string(kExitUsage)});
        return kExitUsage;
    }
    if (!m_notOptions.empty()) {
        // The front entry is the one about unknown words, because it is added before the others.
        platform::log("Ignored: %@", {problems.front()});
    }
    if (m_optionWithoutValue) {
        platform::log("%@ without its value is ignored", {*m_optionWithoutValue});
    }
    if (passwordWithoutName) {
        platform::log(
            "Error:-passwordstdin without -username: no password is offered; give -username NAME too");
    }
    return std::nullopt;
}

int UninstallCommand::runWithoutDisplay() {
    if (const std::optional<int> refused = refusalOfCommandLine()) {
        return *refused;
    }
    // The dry run is tested before -silent, so giving both prints the plan and removes nothing.
    if (dryRun) {
        return printUninstallPlan();
    }
    if (isSilent) {
        // Without a display there is no dialog to offer as a prompt, hence null.
        return uninstallWithoutWindow(nullptr);
    }
    return windowModeWithoutDisplay();
}

int UninstallCommand::windowModeWithoutDisplay() const {
    reportNoDisplay();
    return exitStatusRequested ? kExitNoWindowPossible : 0;
}

bool UninstallCommand::mayShowWindows() const {
    // -dryrun rules windows out, and so do -silent and -exitstatus together. Either of these two
    // alone still allows them.
    return !dryRun && !(isSilent && exitStatusRequested);
}

void UninstallCommand::readPasswordFromStandardInput() {
    if (isatty(STDIN_FILENO) != 0) {
        platform::log(
            "-passwordstdin: standard input is a terminal; the password is asked for there instead");
        return;
    }
    // Byte by byte into locked memory: no other buffer ever holds the password.
    platform::SecretLine line = platform::readSecretLine(STDIN_FILENO, kMaxPasswordLength);
    if (line.ending == platform::SecretLine::Ending::TooLong) {
        platform::log("Error:-passwordstdin: the line on standard input is too long; no password is offered");
        return;
    }
    if (line.text.empty() && line.ending != platform::SecretLine::Ending::LineFeed) {
        platform::log("Error:-passwordstdin: standard input holds nothing; no password is offered");
        return;
    }
    password.emplace(std::move(line.text));
}

void UninstallCommand::refuseReportPathIfUnfit() {
    if (!reportPath) {
        return;
    }
    if (const std::optional<std::string> refusal = reportPathRefusal(*reportPath)) {
        platform::log("Error:Cannot write the report %@: %@", {*reportPath, *refusal});
        // The run goes on without a report: writeReportIfAsked does nothing once the path is
        // unset.
        reportPath.reset();
    }
}

int UninstallCommand::printUninstallPlan() {
    const auto started = platform::wallClockNow();
    refuseReportPathIfUnfit();
    TsUninstallUtility::actForEveryUser(allUsers);
    const UninstallRecord plan = TsUninstallUtility::planUninstall(savePreferences);
    if (plan.resultCode) {
        printPlanLine(std::string("refuse\trun\t\t(") + resultCodeName(*plan.resultCode) + ")");
    }
    for (const PlanItem& item : plan.items) {
        printPlanLine(planLine(item, allUsers));
    }
    for (const SkippedUser& skipped : plan.skippedUsers.value_or(std::vector<SkippedUser>{})) {
        printPlanLine(skippedUserLine(skipped));
    }
    std::fflush(stdout);
    writeReportIfAsked(started, plan);
    return exitStatusRequested ? exitStatusFor(plan) : 0;
}

void UninstallCommand::writeReportIfAsked(std::chrono::system_clock::time_point started,
                                          const UninstallRecord& record) const {
    if (!reportPath) {
        return;
    }
    const ReportRun run{started,
                        platform::wallClockNow(),
                        platform::FileManager::userName(),
                        TsUninstallUtility::knownProductVersion(),
                        platform::Bundle::mainBundle().infoString("CFBundleVersion"),
                        isSilent,
                        savePreferences,
                        dryRun,
                        exitStatusRequested,
                        passwordFromStandardInput,
                        userName,
                        allUsers};
    if (writeUninstallReport(*reportPath, uninstallReportJson(record, run)) && record.finalizer) {
        handReportToFinalizer(record, run);
    }
}

void UninstallCommand::handReportToFinalizer(const UninstallRecord& record, const ReportRun& run) const {
    // The finalizer works from another folder: it is told where the report is from "/".
    std::string report = *reportPath;
    // A relative path is joined to the current folder: "out/r.json" in "/home/u" becomes
    // "/home/u/out/r.json". If the folder cannot be determined, the handover is dropped and the
    // report already written stays.
    if (!platform::path::isAbsolute(report)) {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) {
            return;
        }
        report = platform::path::appendingComponent(here, report);
    }
    report = platform::path::standardize(report);
    const std::string folder = platform::path::deletingLastComponent(report);
    const std::string name = platform::path::lastComponent(report);
    // Both finished versions, beside the report in its own folder, for the finalizer to
    // rename the one that fits over it once it knows what became of the product folder.
    std::string finished[2];
    for (const bool removed : {true, false}) {
        // Each pass changes its own copy, so the caller's record still gives the exit status as
        // the run left it.
        UninstallRecord after = record;
        after.finalizer->finished = true;
        for (PlanItem& item : after.items) {
            // Only self-removals recorded as successful are adjusted. An unset result does not
            // compare equal to true, so such an item keeps what it says.
            if (item.kind == PlanItemKind::SelfRemoval && item.succeeded == true) {
                item.stillThere = !removed;
            }
        }
        // For "/tmp/r.json" the two files are "/tmp/.r.json.removed" and "/tmp/.r.json.stayed".
        const std::string path =
            platform::path::appendingComponent(folder, "." + name + (removed ? ".removed" : ".stayed"));
        // Leaving here comes before anything is added to the signal file, so it never names a
        // finished version that could not be written.
        if (!writeUninstallReport(path, uninstallReportJson(after, run))) {
            return;
        }
        finished[removed ? 0 : 1] = path;
    }
    const std::string& signal = record.finalizer->signalPath;
    // The || stops at the first failure, so the "report=" line is added only after both finished
    // versions have been named.
    if (!platform::ProcessEndSignal::append(signal, "report-done=" + finished[0]) ||
        !platform::ProcessEndSignal::append(signal, "report-stayed=" + finished[1]) ||
        !platform::ProcessEndSignal::append(signal, "report=" + report)) {
        platform::log("Error:The finalizer cannot be told where the report is; %@ says what was handed over",
                      {report});
    }
}

int UninstallCommand::uninstallWithoutWindow(platform::CredentialPrompt* dialogPrompt) {
    const auto started = platform::wallClockNow();
    refuseReportPathIfUnfit();
    // Without a user name no password is offered (refusalOfCommandLine said so), so
    // standard input is left unread.
    if (passwordFromStandardInput && userName) {
        readPasswordFromStandardInput();
    }
    LogAlert logAlert;
    platform::TerminalCredentialPrompt terminalPrompt;
    std::optional<platform::ScopedServices> prompts;
    if (!mayShowWindows()) {
        prompts.emplace(platform::Services{.alert = &logAlert, .credentialPrompt = &terminalPrompt});
    } else if (dialogPrompt != nullptr && isatty(STDIN_FILENO) == 0) {
        // Without a terminal to ask on (a start from a launcher or a management tool), the
        // administrator is asked in the wizard's dialog where a window may be opened.
        prompts.emplace(platform::Services{.credentialPrompt = dialogPrompt});
    }
    const bool wantRecord = exitStatusRequested || reportPath.has_value();
    TsUninstallUtility::actForEveryUser(allUsers);
    UninstallRecord record;
    const int32_t result = TsUninstallUtility::uninstallProductWithUserName(
        userName, password, savePreferences, wantRecord ? &record : nullptr);
    // The copy held for the request is not needed any more.
    password.reset();
    record.resultCode = result;
    writeReportIfAsked(started, record);
    return exitStatusRequested ? exitStatusFor(record) : 0;
}

void UninstallCommand::reportNoDisplay() {
    // This goes straight to standard error and not through the log, so whoever started the program
    // from a shell sees it there.
    std::fputs(
        "TsUninstall: no display can be used for the uninstaller's window (DISPLAY is unset or its "
        "X server does not answer). Run it on a desktop, or with -silent.\n",
        stderr);
}
