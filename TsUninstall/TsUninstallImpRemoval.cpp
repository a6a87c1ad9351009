// The uninstall job's privileged steps: the listed paths, the package receipts, and the
// hand-over of the product folder and the uninstaller to the finalizer script.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/ArgumentVector.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/ProcessEndSignal.h"
#include "platform/ProcessInfo.h"
#include "platform/RealPath.h"
#include "platform/Shell.h"

namespace {

constexpr const char* kRemoveTool = "/bin/rm";
constexpr const char* kReceiptTool = "/usr/sbin/pkgutil";
constexpr const char* kPermissionTool = "/bin/chmod";
// Beside the deployed scripts, where bootstrap.sh looks for it.
constexpr const char* kFinalizerSignalName = "tsremwatch.fifo";

// Runs one tool with root rights and waits for that very process; yes when it ran and
// exited normally with status 0. SIGCHLD has its default disposition meanwhile, so that
// the child can be waited for, and gets back the one it had in every case.
bool AuthorizationExecuteWithPrivilegesAndWait(platform::AuthorizationRef const& authorization,
                                               const char* pathToTool, unsigned options,
                                               char* const* arguments) {
    const platform::process::DefaultChildSignal defaultChildSignal;
    pid_t child = -1;
    const platform::OSStatus status = platform::AuthorizationExecuteWithPrivileges(
        authorization, pathToTool, options, arguments, nullptr, &child);
    if (status != platform::errAuthorizationSuccess || child <= 0) {
        return false;
    }
    const std::optional<int> waitStatus = platform::process::waitFor(child).waitStatus();
    return waitStatus && (*waitStatus & 0xff7f) == 0;
}

bool runPrivileged(platform::AuthorizationRef* authorization, const char* tool,
                   std::vector<std::string> arguments) {
    if (authorization == nullptr) {
        return false;
    }
    // The authorization call takes the words without the tool, ended by a null entry.
    const platform::ArgumentVector argv(std::move(arguments));
    return AuthorizationExecuteWithPrivilegesAndWait(*authorization, tool,
                                                     platform::kAuthorizationFlagDefaults, argv.data());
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
        note(PlanItemKind::Path, platform::path::standardize(path), std::move(decision), succeeded);
    }
}

bool TsUninstallImp::CheckComponentForUninstall(const std::string& path) const {
    return decideComponent(path, nullptr).action == PlanAction::Remove;
}

namespace {

// Whether `path` or a folder above it is among `gone`.
bool isGone(const std::string& path, const TsUninstallImp::GoneSet* gone) {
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

}  // namespace

Decision TsUninstallImp::decideComponent(const std::string& path, const GoneSet* gone) const {
    const std::string standardized = platform::path::standardize(path);
    platform::log("Looking for File/Directory %@", {standardized});
    bool isDirectory = false;
    if (isGone(standardized, gone) || !platform::FileManager::fileExists(standardized, isDirectory)) {
        return {PlanAction::Remove, "not there"};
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
    if (!m_removeIfEmptyPaths || std::find(m_removeIfEmptyPaths->begin(), m_removeIfEmptyPaths->end(),
                                           standardized) == m_removeIfEmptyPaths->end()) {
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
                                           Decision& decision) {
    const std::string standardized = platform::path::standardize(path);
    const std::optional<std::string> refusal = RemovalGuard::refusalOf(standardized, false, authorization);
    if (!RemovalGuard::logRefusal(standardized, refusal)) {
        decision = {PlanAction::Refuse, *refusal};
        return kUninstallCommandFailed;
    }
    platform::log("Executing String %s %s %s ", {kRemoveTool, "-rf", standardized});
    if (runPrivileged(authorization, kRemoveTool, {"-rf", standardized})) {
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
        const bool forgotten = removeReceipt(receipt, authorization) == kUninstallDone;
        note(PlanItemKind::Receipt, receipt, {PlanAction::Remove, "package receipt"}, forgotten);
    }
}

int32_t TsUninstallImp::removeReceipt(const std::string& receipt, platform::AuthorizationRef* authorization) {
    platform::log("Executing String %s %s %s ", {kReceiptTool, "--forget", receipt});
    if (runPrivileged(authorization, kReceiptTool, {"--forget", receipt})) {
        platform::log("Succesfully clean up the receipt %@", {receipt});
        return kUninstallDone;
    }
    platform::log("Error:Failed to clean up the receipt %@", {receipt});
    return kUninstallCommandFailed;
}

namespace {

// The product folder alone: its parent holds other products, which stay as they are.
std::string permissionTarget() {
    return platform::path::standardize(
        platform::path::deletingLastComponent(platform::Bundle::mainBundle().bundlePath()));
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
    return {PlanAction::Remove, "made writable, then removed by the finalizer after the run"};
}

int32_t TsUninstallImp::addWritePermissionToUnInstaller(platform::AuthorizationRef* authorization) {
    Decision decision;
    return changePermissions(authorization, decision);
}

int32_t TsUninstallImp::changePermissions(platform::AuthorizationRef* authorization, Decision& decision) {
    decision = decidePermissionChange();
    if (decision.action != PlanAction::Remove) {
        return kUninstallCommandFailed;
    }
    const std::string target = permissionTarget();
    platform::log("Executing String %s %s %s %s", {kPermissionTool, "-Rf", "a+rw", target});
    if (runPrivileged(authorization, kPermissionTool, {"-Rf", "a+rw", target})) {
        platform::log("Changed permissions for %@", {target});
        return kUninstallDone;
    }
    platform::log("Error:Failed to change permissions for %@", {target});
    return kUninstallCommandFailed;
}

bool TsUninstallImp::DeployFinalizerScript(const std::string& scriptName) {
    const std::string temporary = platform::FileManager::temporaryDirectory();
    if (temporary.empty()) {
        // Nowhere that only this user may write: a copy there could be swapped before it runs.
        platform::log("Error:No private temporary folder for the finalizer script");
        platform::log("Error:Copy Failed");
        return false;
    }
    const std::string target = platform::path::appendingComponent(temporary, scriptName);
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
        if (platform::FileManager::copyItem(*source, target)) {
            platform::log("Copy Succesful ");
            return true;
        }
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

int32_t TsUninstallImp::RemoveUnInstaller(platform::AuthorizationRef* authorization) {
    const std::string item = m_productDirectory.value_or(permissionTarget());
    Decision decision;
    const int32_t permissions = changePermissions(authorization, decision);
    if (permissions != kUninstallDone) {
        note(PlanItemKind::SelfRemoval, item, decision,
             decision.action == PlanAction::Remove ? std::optional<bool>(false) : std::nullopt);
        return permissions;
    }
    // Asked again: the folders may have changed while the command ran.
    std::optional<std::string> productBundle;
    decision = decideHandOver(&productBundle);
    if (decision.action != PlanAction::Remove) {
        note(PlanItemKind::SelfRemoval, item, decision, std::nullopt);
        return kUninstallCommandFailed;
    }
    const std::string bundle = platform::Bundle::mainBundle().bundlePath();
    const std::string productDirectory =
        m_productDirectory.value_or(platform::path::deletingLastComponent(bundle));
    if (DeployFinalizerScript("tsremwatch.sh") && DeployFinalizerScript("bootstrap.sh")) {
        platform::log("Deployment Succesfull ");
    }
    if (m_finalizerScript) {
        if (!publishProductBundleForFinalizer(platform::path::deletingLastComponent(*m_finalizerScript),
                                              *productBundle)) {
            note(PlanItemKind::SelfRemoval, item, decision, false);
            return kUninstallCommandFailed;
        }
        const std::string command =
            platform::shell::quote(*m_finalizerScript) + " " +
            platform::shell::quote(std::to_string(platform::ProcessInfo::processIdentifier())) + " " +
            platform::shell::quote(productDirectory) + " " + platform::shell::quote(bundle);
        (void)platform::shell::system(command);
    }
    note(PlanItemKind::SelfRemoval, item, decision, true);
    return permissions;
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
