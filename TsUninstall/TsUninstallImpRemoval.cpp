// The uninstall job's privileged steps: the listed paths, the package receipts, and the
// hand-over of the product folder and the uninstaller to the finalizer script.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/ArgumentVector.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/FolderAnchor.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/ProcessEndSignal.h"
#include "platform/ProcessInfo.h"
#include "platform/ProcessTable.h"
#include "platform/RealPath.h"
#include "platform/Shell.h"
#include "platform/Spawn.h"

namespace {

constexpr const char* kRemoveTool = "/bin/rm";
constexpr const char* kReceiptTool = "/usr/sbin/pkgutil";
// Looks for a path with root rights, where the user may not.
constexpr const char* kTestTool = "/usr/bin/test";
// Hands the product folder to a non-root administrator, whose finalizer removes it.
constexpr const char* kOwnershipTool = "/bin/chown";
// Beside the deployed scripts, where bootstrap.sh looks for it.
constexpr const char* kFinalizerSignalName = "tsremwatch.fifo";
// Where bootstrap.sh leaves the watcher's process id.
constexpr const char* kFinalizerPidName = "tsremwatch.pid";
// The folder of one run's finalizer scripts, in the private temporary folder.
constexpr const char* kFinalizerFolderPrefix = "TsUninstall.";
// The finalizer's whole environment, but the language.
constexpr const char* kFinalizerPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
// bootstrap.sh only starts the watcher and returns; one that takes longer is stuck.
constexpr const char* kFinalizerStartSeconds = "10";

// Runs one tool with root rights and waits for that very process; yes when it ran and
// exited normally with status 0. SIGCHLD has its default disposition meanwhile, so that
// the child can be waited for, and gets back the one it had in every case.
bool AuthorizationExecuteWithPrivilegesAndWait(platform::AuthorizationRef const& authorization,
                                               const char* pathToTool, unsigned options,
                                               char* const* arguments, int workingFolderFd, int outputFd) {
    int waitStatus = -1;
    const platform::OSStatus status = platform::AuthorizationRunWithPrivileges(
        authorization, pathToTool, options, arguments, &waitStatus, workingFolderFd, outputFd, outputFd);
    return status == platform::errAuthorizationSuccess && (waitStatus & 0xff7f) == 0;
}

// What a tool said, and whether it succeeded.
struct ToolRun {
    bool succeeded = false;
    std::vector<std::string> said;
};

// Runs the tool with root rights and waits for it; what it says on its standard output
// and error becomes log lines, "tool: line", never text on our streams.
ToolRun runPrivilegedTool(platform::AuthorizationRef* authorization, const char* tool,
                          std::vector<std::string> arguments, int workingFolderFd = -1) {
    ToolRun run;
    if (authorization == nullptr) {
        return run;
    }
    // The authorization call takes the words without the tool, ended by a null entry.
    const platform::ArgumentVector argv(std::move(arguments));
    const platform::spawn::OutputCapture output;
    run.succeeded =
        AuthorizationExecuteWithPrivilegesAndWait(*authorization, tool, platform::kAuthorizationFlagDefaults,
                                                  argv.data(), workingFolderFd, output.fd());
    run.said = output.log(platform::path::lastComponent(tool));
    return run;
}

bool runPrivileged(platform::AuthorizationRef* authorization, const char* tool,
                   std::vector<std::string> arguments, int workingFolderFd = -1) {
    return runPrivilegedTool(authorization, tool, std::move(arguments), workingFolderFd).succeeded;
}

// Runs `tool` with `options`, then "--" and the checked real path `realPath`, from the
// folder that anchorFor opens on the way to it, so that no folder that another user may
// write is looked up again after the check. Absent, with `why`, when the path changed
// since; yes without running anything when a folder on the way is gone.
std::optional<bool> runPrivilegedOn(platform::AuthorizationRef* authorization, const char* tool,
                                    std::vector<std::string> options, const std::string& realPath,
                                    std::string* why) {
    const std::optional<platform::FolderAnchor> anchor = platform::anchorFor(realPath, why);
    if (!anchor) {
        return std::nullopt;
    }
    if (anchor->gone) {
        return true;
    }
    options.push_back("--");
    options.push_back(anchor->rest);
    return runPrivileged(authorization, tool, std::move(options), anchor->folder.get());
}

// Tells the finalizer started from `folder` which product bundle this run acted for, and
// lets it wake when this process ends; no, with an Error line, on failure.
bool publishProductBundleForFinalizer(const std::string& folder, const std::string& productBundle) {
    const std::string signal = platform::path::appendingComponent(folder, kFinalizerSignalName);
    std::string reason;
    if (!platform::ProcessEndSignal::publish(signal, productBundle, &reason)) {
        platform::log("Error:No finalizer starts: %@", {reason});
        return false;
    }
    return true;
}

// Anything at the path, a dangling symbolic link included.
bool entryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

void TsUninstallImp::RemovePaths(platform::AuthorizationRef* authorization) {
    if (!m_removePaths) {
        return;
    }
    for (const std::string& path : *m_removePaths) {
        Decision decision = decideComponent(path, nullptr);
        std::optional<bool> succeeded;
        if (decision.action == PlanAction::Remove) {
            succeeded = removePathDeciding(path, authorization, decision) == kUninstallDone;
            if (decision.action != PlanAction::Remove) {
                succeeded.reset();  // refused: nothing was carried out
            }
        }
        note(PlanItemKind::Path, platform::path::standardize(path), std::move(decision), succeeded,
             runningUserOf(path));
    }
}

bool TsUninstallImp::CheckComponentForUninstall(const std::string& path) const {
    return decideComponent(path, nullptr).action == PlanAction::Remove;
}

bool TsUninstallImp::isGone(const std::string& path, const GoneSet* gone) {
    if (gone == nullptr) {
        return false;
    }
    for (std::string at = path;; at = platform::path::deletingLastComponent(at)) {
        if (gone->count(at) != 0) {
            return true;
        }
        if (at == "/" || at.empty() || at.find('/') == std::string::npos) {
            return false;
        }
    }
}

Decision TsUninstallImp::decideComponent(const std::string& path, const GoneSet* gone,
                                         const StringList* removeIfEmpty) const {
    const std::string standardized = platform::path::standardize(path);
    platform::log("Looking for File/Directory %@", {standardized});
    bool isDirectory = false;
    if (isGone(standardized, gone) || !platform::FileManager::fileExists(standardized, isDirectory)) {
        return {PlanAction::Remove, "not there"};
    }
    if (gone != nullptr) {
        // The plan's stand-in for a link whose target an earlier entry removes: by then
        // the run finds it dangling.
        const std::optional<std::string> real = platform::realPathOfExistingPart(standardized);
        if (real && *real != standardized && isGone(*real, gone)) {
            return {PlanAction::Remove, "not there"};
        }
    }
    if (m_saveUserPreferences) {
        // Standardized as the path is; a home of "/" would make every path personal.
        const std::string home = platform::FileManager::homeDirectory();
        if (!home.empty() && home != "/" && standardized.starts_with(home)) {
            return {PlanAction::Keep, "under the home folder, kept with -savepreferences"};
        }
    }
    if (!isDirectory) {
        return {PlanAction::Remove, "listed"};
    }
    const StringList* emptyOnes = removeIfEmpty != nullptr ? removeIfEmpty
                                  : m_removeIfEmptyPaths   ? &*m_removeIfEmptyPaths
                                                           : nullptr;
    if (emptyOnes == nullptr ||
        std::find(emptyOnes->begin(), emptyOnes->end(), standardized) == emptyOnes->end()) {
        return {PlanAction::Remove, "listed folder"};
    }
    const std::optional<StringList> contents = platform::FileManager::contentsOfDirectory(standardized);
    if (!contents) {
        // Whether it is empty cannot be known; removing it could take what the list keeps.
        platform::log("Error:Cannot list %@, keeping it", {standardized});
        return {PlanAction::Keep, "cannot be listed"};
    }
    const bool empty = std::all_of(contents->begin(), contents->end(), [&](const std::string& name) {
        return isGone(platform::path::appendingComponent(standardized, name), gone);
    });
    return empty ? Decision{PlanAction::Remove, "empty folder"} : Decision{PlanAction::Keep, "not empty"};
}

int32_t TsUninstallImp::removePath(const std::string& path, platform::AuthorizationRef* authorization) {
    Decision decision{PlanAction::Remove, "listed"};
    return removePathDeciding(path, authorization, decision);
}

int32_t TsUninstallImp::removePathDeciding(const std::string& path, platform::AuthorizationRef* authorization,
                                           Decision& decision, const std::string* realHome) {
    const std::string standardized = platform::path::standardize(path);
    std::string realEntry;
    std::optional<std::string> refusal =
        RemovalGuard::refusalOf(standardized, false, authorization, &realEntry);
    if (!refusal && realHome != nullptr) {
        refusal = outsideHomeRefusal(realEntry, *realHome);
    }
    if (!RemovalGuard::logRefusal(standardized, refusal)) {
        decision = {PlanAction::Refuse, *refusal};
        return kUninstallCommandFailed;
    }
    platform::log("Executing String %s %s %s ", {kRemoveTool, "-rf", standardized});
    std::string why;
    const std::optional<bool> removed = runPrivilegedOn(authorization, kRemoveTool, {"-rf"}, realEntry, &why);
    if (!removed) {
        RemovalGuard::logRefusal(standardized, why);
        decision = {PlanAction::Refuse, why};
        return kUninstallCommandFailed;
    }
    if (*removed) {
        platform::log("Succesfully deleted %s ", {standardized});
        return kUninstallDone;
    }
    platform::log("Error:Failed to delete %s", {standardized});
    return kUninstallCommandFailed;
}

void TsUninstallImp::RemoveReceipts(platform::AuthorizationRef* authorization) {
    if (!m_receipts) {
        return;
    }
    for (const std::string& receipt : *m_receipts) {
        bool registered = true;
        const bool forgotten = forgetReceipt(receipt, authorization, &registered) == kUninstallDone;
        note(PlanItemKind::Receipt, receipt,
             {PlanAction::Remove, registered ? "package receipt" : "not registered"},
             forgotten || !registered);
        if (!registered && m_record != nullptr) {
            m_record->items.back().stillThere = false;  // gone before this run
        }
    }
}

int32_t TsUninstallImp::removeReceipt(const std::string& receipt, platform::AuthorizationRef* authorization) {
    return forgetReceipt(receipt, authorization, nullptr);
}

int32_t TsUninstallImp::forgetReceipt(const std::string& receipt, platform::AuthorizationRef* authorization,
                                      bool* registered) {
    platform::log("Executing String %s %s %s ", {kReceiptTool, "--forget", receipt});
    const ToolRun run = runPrivilegedTool(authorization, kReceiptTool, {"--forget", receipt});
    if (run.succeeded) {
        platform::log("Succesfully clean up the receipt %@", {receipt});
        return kUninstallDone;
    }
    platform::log("Error:Failed to clean up the receipt %@", {receipt});
    // The receipt tool's own word for a package it does not know: nothing is left to go.
    if (registered != nullptr) {
        *registered = !std::any_of(run.said.begin(), run.said.end(), [](const std::string& line) {
            return line.find("No receipt for '") != std::string::npos;
        });
    }
    return kUninstallCommandFailed;
}

namespace {

// The product folder alone: its parent holds other products, which stay as they are.
std::string permissionTarget() {
    return platform::path::standardize(
        platform::path::deletingLastComponent(platform::Bundle::mainBundle().bundlePath()));
}

// Root's finalizer may remove the product folder as it is; anybody else's must own it.
bool finalizerNeedsOwnership() {
    return platform::ProcessInfo::effectiveUserIdentifier() != 0;
}

// The finalizer's command line: the deployed script started directly (it must be
// executable), in a fixed environment that keeps nothing of the caller's but the language,
// and given up on when it does not return in time.
std::string finalizerCommand(const std::string& script, const std::string& productDirectory,
                             const std::string& bundle) {
    using platform::shell::quote;
    std::string command = std::string("exec /usr/bin/env -i ") + quote(kFinalizerPath);
    if (const char* language = std::getenv("LANG"); language != nullptr && language[0] != '\0') {
        command += " " + quote(std::string("LANG=") + language);
    }
    command += std::string(" /usr/bin/timeout -k 2 ") + kFinalizerStartSeconds;
    for (const std::string& word :
         {script, std::to_string(platform::ProcessInfo::processIdentifier()), productDirectory, bundle}) {
        command += " " + quote(word);
    }
    return command;
}

// A folder on a file system of its own: its own name cannot be removed.
bool isMountPoint(const std::string& folder) {
    struct stat self {};
    struct stat parent {};
    return lstat(folder.c_str(), &self) == 0 && S_ISDIR(self.st_mode) &&
           stat(platform::path::deletingLastComponent(folder).c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// Whether the resource lies in the uninstaller's own bundle, wherever links lead.
bool isInOwnBundle(const std::string& resource) {
    const std::optional<std::string> bundle =
        platform::realPathOfExistingPart(platform::Bundle::mainBundle().bundlePath());
    const std::optional<std::string> folder =
        platform::realPathOfExistingPart(platform::path::deletingLastComponent(resource));
    return bundle && folder && (*folder + "/").starts_with(*bundle + "/");
}

}  // namespace

Decision TsUninstallImp::decidePermissionChange() const {
    const std::string target = permissionTarget();
    const std::optional<std::string> refusal = RemovalGuard::refusalOf(target, true);
    if (!RemovalGuard::logRefusal(target, refusal)) {
        platform::log("Error:Failed to change permissions for %@", {target});
        return {PlanAction::Refuse, "the uninstaller's folder " + target + ": " + *refusal};
    }
    std::string why;
    if (!productBundleBesideUninstaller(&why)) {
        return {PlanAction::Refuse, why};
    }
    if (isMountPoint(target)) {
        platform::log("Error:The product folder %@ is a mount point; it stays", {target});
        return {PlanAction::Refuse, target + " is a mount point; it stays"};
    }
    return {PlanAction::Remove,
            finalizerNeedsOwnership()
                ? "handed to the running user, then removed by the finalizer after the run"
                : "removed by the finalizer after the run"};
}

int32_t TsUninstallImp::addWritePermissionToUnInstaller(platform::AuthorizationRef* authorization) {
    const Decision decision = decidePermissionChange();
    if (decision.action != PlanAction::Remove) {
        return kUninstallCommandFailed;
    }
    if (!finalizerNeedsOwnership()) {
        return kUninstallDone;  // nothing is made writable for anybody
    }
    return handProductFolderTo(std::to_string(platform::ProcessInfo::effectiveUserIdentifier()),
                               authorization);
}

int32_t TsUninstallImp::handProductFolderTo(const std::string& owner,
                                            platform::AuthorizationRef* authorization) {
    const std::string target = permissionTarget();
    std::string realTarget;
    std::optional<std::string> why = RemovalGuard::refusalOf(target, true, authorization, &realTarget);
    platform::log("Executing String %s %s %s %s", {kOwnershipTool, "-RP", owner, target});
    std::string changed;
    // -P: no link in the tree is followed; each is given as the link it is.
    const std::optional<bool> done =
        why ? std::nullopt
            : runPrivilegedOn(authorization, kOwnershipTool, {"-RP", owner}, realTarget, &changed);
    if (done && *done) {
        platform::log("Changed permissions for %@", {target});
        return kUninstallDone;
    }
    platform::log("Error:Failed to change permissions for %@", {target});
    return kUninstallCommandFailed;
}

bool TsUninstallImp::deployFinalizer() {
    m_finalizerFolder = platform::FileManager::makePrivateFolder(kFinalizerFolderPrefix);
    if (m_finalizerFolder.empty()) {
        // Nowhere that only this user may write: a copy there could be swapped before it runs.
        platform::log("Error:No private temporary folder for the finalizer script");
        platform::log("Error:Copy Failed");
        return false;
    }
    if (DeployFinalizerScript("tsremwatch.sh") && DeployFinalizerScript("bootstrap.sh")) {
        platform::log("Deployment Succesfull ");
        return true;
    }
    return false;
}

bool TsUninstallImp::DeployFinalizerScript(const std::string& scriptName) {
    if (m_finalizerFolder.empty()) {
        platform::log("Error:Copy Failed");
        return false;
    }
    const std::string target = platform::path::appendingComponent(m_finalizerFolder, scriptName);
    const std::optional<std::string> source =
        platform::Bundle::mainBundle().pathForResource(scriptName, std::nullopt);
    platform::log("%@", {target});
    platform::log("%@", {source.value_or("(null)")});
    if (entryExists(target)) {
        (void)platform::FileManager::removeItem(target);
        platform::log("Removed Targert before copying again ..");
    }
    m_finalizerScript = target;
    if (source && platform::FileManager::fileExists(*source)) {
        std::string why = *source + " is not in the uninstaller's bundle";
        if (isInOwnBundle(*source) && platform::FileManager::copyItem(*source, target, &why)) {
            platform::log("Copy Succesful ");
            return true;
        }
        platform::log("Error:Cannot copy the finalizer script: %@", {why});
    }
    platform::log("Error:Copy Failed");
    return false;
}

Decision TsUninstallImp::decideHandOver(std::optional<std::string>* productBundle) const {
    std::string why;
    std::optional<std::string> bundleBeside = productBundleBesideUninstaller(&why);
    if (!bundleBeside) {
        return {PlanAction::Refuse, why};
    }
    const std::string bundle = platform::Bundle::mainBundle().bundlePath();
    const std::string productDirectory =
        m_productDirectory.value_or(platform::path::deletingLastComponent(bundle));
    // The finalizer removes these two; it gets them only when they may go.
    for (const std::string& path : {productDirectory, bundle}) {
        const std::optional<std::string> refusal = RemovalGuard::refusalOf(path, false);
        if (!RemovalGuard::logRefusal(path, refusal)) {
            return {PlanAction::Refuse, path + ": " + *refusal};
        }
    }
    if (productBundle != nullptr) {
        *productBundle = std::move(bundleBeside);
    }
    return {PlanAction::Remove, "removed by the finalizer after the run"};
}

bool TsUninstallImp::existsWithRights(const std::string& path, platform::AuthorizationRef* authorization) {
    return runPrivileged(authorization, kTestTool, {"-e", path, "-o", "-L", path});
}

std::string TsUninstallImp::productBundleFolder() const {
    return m_tessBundleDirectory
               ? platform::path::deletingLastComponent(platform::path::standardize(*m_tessBundleDirectory))
               : std::string();
}

bool TsUninstallImp::sitsBesideProductBundle() const {
    const std::optional<std::string> own =
        platform::realPathOfExistingPart(m_productDirectory.value_or(permissionTarget()));
    return m_tessBundleDirectory && own && own == platform::realPathOfExistingPart(productBundleFolder());
}

std::string TsUninstallImp::selfRemovalItem() const {
    if (!m_tessBundleDirectory || sitsBesideProductBundle()) {
        return m_productDirectory.value_or(permissionTarget());
    }
    return productBundleFolder();
}

int32_t TsUninstallImp::RemoveUnInstaller(platform::AuthorizationRef* authorization) {
    const std::string item = selfRemovalItem();
    if (!entryExists(item)) {
        // A path list may name the product folder itself: then nothing is left to hand over.
        platform::log("The product folder %@ went with the listed paths; no finalizer is needed", {item});
        note(PlanItemKind::SelfRemoval, item, {PlanAction::Remove, kSelfGoneWithListedPaths}, true);
        if (m_record != nullptr) {
            m_record->items.back().stillThere = false;
        }
        return kUninstallDone;
    }
    Decision decision = decidePermissionChange();
    if (decision.action != PlanAction::Remove) {
        note(PlanItemKind::SelfRemoval, item, decision, std::nullopt);
        return kUninstallCommandFailed;
    }
    const auto failed = [&](const std::string& why) {
        platform::log("Error:The product folder stays: %@", {why});
        if (!m_finalizerFolder.empty()) {
            (void)platform::FileManager::removeItem(m_finalizerFolder);  // nothing will run from it
        }
        note(PlanItemKind::SelfRemoval, item, {PlanAction::Remove, why}, false);
        return kUninstallCommandFailed;
    };
    // The scripts first, into a folder of this run's own that nobody else may write, while
    // nothing of the installation has changed hands: what runs is what was installed.
    if (!deployFinalizer()) {
        return failed("the finalizer scripts could not be copied into a private folder");
    }
    struct stat before {};
    const bool ownerKnown = lstat(permissionTarget().c_str(), &before) == 0;
    if (addWritePermissionToUnInstaller(authorization) != kUninstallDone) {
        return failed("the product folder could not be handed to the finalizer's user");
    }
    // What failed after the hand-over gives the folder back as it was.
    const auto handBack = [&](const std::string& why) {
        if (finalizerNeedsOwnership() && ownerKnown) {
            (void)handProductFolderTo(std::to_string(before.st_uid) + ":" + std::to_string(before.st_gid),
                                      authorization);
        }
        return failed(why);
    };
    // Asked again: the folders may have changed while the command ran.
    std::optional<std::string> productBundle;
    decision = decideHandOver(&productBundle);
    if (decision.action != PlanAction::Remove) {
        handBack(decision.reason);
        return kUninstallCommandFailed;
    }
    const std::string bundle = platform::Bundle::mainBundle().bundlePath();
    const std::string productDirectory =
        m_productDirectory.value_or(platform::path::deletingLastComponent(bundle));
    if (!publishProductBundleForFinalizer(m_finalizerFolder, *productBundle)) {
        return handBack("the finalizer cannot be told when this run ends");
    }
    const int status =
        platform::shell::system(finalizerCommand(*m_finalizerScript, productDirectory, bundle));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why =
            WIFEXITED(status)
                ? "the finalizer did not start (status " + std::to_string(WEXITSTATUS(status)) + ")"
                : std::string("the finalizer did not start (it was killed)");
        return handBack(why);
    }
    note(PlanItemKind::SelfRemoval, item, decision, true);
    noteFinalizer();
    return kUninstallDone;
}

void TsUninstallImp::noteFinalizer() const {
    if (m_record == nullptr) {
        return;
    }
    const std::optional<std::string> text = platform::FileManager::contentsAtPath(
        platform::path::appendingComponent(m_finalizerFolder, kFinalizerPidName));
    const int pid = text ? std::atoi(text->c_str()) : 0;
    const std::optional<uint64_t> started = pid > 0 ? platform::ProcessTable::startTime(pid) : std::nullopt;
    if (started) {
        m_record->finalizer = FinalizerProcess{
            pid, *started, platform::path::appendingComponent(m_finalizerFolder, kFinalizerSignalName)};
    }
}

std::optional<std::string> TsUninstallImp::productBundleBesideUninstaller(std::string* why) const {
    const std::string uninstallerFolder =
        platform::path::deletingLastComponent(platform::Bundle::mainBundle().bundlePath());
    const std::optional<std::string> realUninstallerFolder =
        platform::realPathOfExistingPart(uninstallerFolder);
    if (!m_tessBundleDirectory) {
        platform::log(
            "Error:No product bundle is known for the folder %@ that holds the uninstaller; nothing is made "
            "writable and no finalizer starts",
            {realUninstallerFolder.value_or(uninstallerFolder)});
        if (why != nullptr) {
            *why = "no product bundle is known";
        }
        return std::nullopt;
    }
    // The product bundle itself is usually gone by now: its folder is what is compared.
    const std::string standardizedBundle = platform::path::standardize(*m_tessBundleDirectory);
    const std::string productFolder = platform::path::deletingLastComponent(standardizedBundle);
    const std::optional<std::string> realProductFolder = platform::realPathOfExistingPart(productFolder);
    if (!realUninstallerFolder || !realProductFolder || *realUninstallerFolder != *realProductFolder) {
        platform::log(
            "Error:The uninstaller's folder %@ is not the product bundle's folder %@; nothing is made "
            "writable and no finalizer starts",
            {realUninstallerFolder.value_or(uninstallerFolder), realProductFolder.value_or(productFolder)});
        if (why != nullptr) {
            *why = "not the product folder: the uninstaller is not beside " + standardizedBundle;
        }
        return std::nullopt;
    }
    const std::string realProductBundle = platform::path::appendingComponent(
        *realProductFolder, platform::path::lastComponent(standardizedBundle));
    // The finalizer reads it as one line.
    if (realProductBundle.find('\n') != std::string::npos) {
        platform::log(
            "Error:The product bundle's path %@ holds a line feed; nothing is made writable and no finalizer "
            "starts",
            {realProductBundle});
        if (why != nullptr) {
            *why = "the product bundle's path holds a line feed";
        }
        return std::nullopt;
    }
    return realProductBundle;
}
