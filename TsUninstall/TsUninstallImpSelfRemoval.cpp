// The uninstall job's last step: the hand-over of the product folder and the uninstaller to
// the finalizer script, which removes them once this process has ended.
#include <optional>
#include <string>

#include "TsUninstall/PrivilegedTool.h"
#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/SelfRemovalTarget.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/ProcessInfo.h"
#include "platform/RealPath.h"

namespace {

// Hands the product folder to a non-root administrator, whose finalizer removes it.
constexpr const char* kOwnershipTool = "/bin/chown";

// Root's finalizer may remove the product folder as it is; anybody else's must own it.
bool finalizerNeedsOwnership() {
    return platform::ProcessInfo::effectiveUserIdentifier() != 0;
}

// Whether the resource lies in the uninstaller's own bundle, wherever links lead.
bool isInOwnBundle(const std::string& resource) {
    const std::optional<std::string> bundle =
        platform::realPathOfExistingPart(platform::Bundle::mainBundle().bundlePath());
    const std::optional<std::string> folder =
        platform::realPathOfExistingPart(platform::path::deletingLastComponent(resource));
    return bundle && folder && (*folder + "/").starts_with(*bundle + "/");
}

// Gives the tree of `folder` to `owner` ("uid" or "uid:gid"); 1 or 4. -P: no link in the
// tree is followed; each is given as the link it is.
int32_t handFolderTo(const std::string& folder, const std::string& owner,
                     platform::AuthorizationRef* authorization) {
    std::string realFolder;
    const bool refused = RemovalGuard::refusalOf(folder, true, authorization, &realFolder).has_value();
    platform::log("Executing String %s %s %s %s", {kOwnershipTool, "-RP", owner, folder});
    std::string why;
    const std::optional<bool> done =
        refused ? std::nullopt
                : runPrivilegedOn(authorization, kOwnershipTool, {"-RP", owner}, realFolder, &why);
    if (done && *done) {
        platform::log("Changed permissions for %@", {folder});
        return kUninstallDone;
    }
    platform::log("Error:Failed to change permissions for %@", {folder});
    return kUninstallCommandFailed;
}

}  // namespace

int32_t TsUninstallImp::RemoveUnInstaller(platform::AuthorizationRef* authorization) {
    const SelfRemovalTarget target(m_tessBundleDirectory, m_productDirectory);
    const std::string item = target.item();
    if (!platform::FileManager::entryAt(item)) {
        // A path list may name the product folder itself: then nothing is left to hand over.
        platform::log("The product folder %@ went with the listed paths; no finalizer is needed", {item});
        recordItem(PlanItemKind::SelfRemoval, item, {PlanAction::Remove, reason::kSelfGoneWithListedPaths},
                   true);
        if (m_record != nullptr) {
            m_record->items.back().stillThere = false;
        }
        return kUninstallDone;
    }
    Decision decision = target.decidePermissionChange();
    if (decision.action != PlanAction::Remove) {
        recordItem(PlanItemKind::SelfRemoval, item, decision, std::nullopt);
        return kUninstallCommandFailed;
    }
    const auto failed = [&](const std::string& why) {
        platform::log("Error:The product folder stays: %@", {why});
        m_finalizerFolder.remove();  // nothing will run from it
        recordItem(PlanItemKind::SelfRemoval, item, {PlanAction::Remove, why}, false);
        return kUninstallCommandFailed;
    };
    // The scripts first, into a folder of this run's own that nobody else may write, while
    // nothing of the installation has changed hands: what runs is what was installed.
    if (!m_finalizerFolder.make()) {
        // Nowhere that only this user may write: a copy there could be swapped before it runs.
        platform::log("Error:No private temporary folder for the finalizer script");
        platform::log("Error:Copy Failed");
        return failed("the finalizer scripts could not be copied into a private folder");
    }
    if (!DeployFinalizerScript("tsremwatch.sh") || !DeployFinalizerScript("bootstrap.sh")) {
        return failed("the finalizer scripts could not be copied into a private folder");
    }
    platform::log("Deployment Succesfull ");
    const std::optional<platform::EntryInfo> before = platform::FileManager::entryAt(target.productFolder());
    if (addWritePermissionToUnInstaller(authorization) != kUninstallDone) {
        return failed("the product folder could not be handed to the finalizer's user");
    }
    // What failed after the hand-over gives the folder back as it was.
    const auto handBack = [&](const std::string& why) {
        if (finalizerNeedsOwnership() && before) {
            (void)handFolderTo(target.productFolder(),
                               std::to_string(before->owner) + ":" + std::to_string(before->group),
                               authorization);
        }
        return failed(why);
    };
    // Asked again: the folders may have changed while the command ran.
    std::string productBundle;
    decision = target.decideHandOver(&productBundle);
    if (decision.action != PlanAction::Remove) {
        return handBack(decision.reason);
    }
    if (!m_finalizerFolder.publishProductBundle(productBundle)) {
        return handBack("the finalizer cannot be told when this run ends");
    }
    if (const std::optional<std::string> why = m_finalizerFolder.startFinalizer(
            *m_finalizerScript, m_productDirectory.value_or(target.productFolder()),
            target.uninstallerBundle())) {
        return handBack(*why);
    }
    recordItem(PlanItemKind::SelfRemoval, item, decision, true);
    if (m_record != nullptr) {
        m_record->finalizer = m_finalizerFolder.watcher();
    }
    return kUninstallDone;
}

int32_t TsUninstallImp::addWritePermissionToUnInstaller(platform::AuthorizationRef* authorization) {
    if (!finalizerNeedsOwnership()) {
        return kUninstallDone;  // nothing is made writable for anybody
    }
    return handFolderTo(SelfRemovalTarget(m_tessBundleDirectory, m_productDirectory).productFolder(),
                        std::to_string(platform::ProcessInfo::effectiveUserIdentifier()), authorization);
}

bool TsUninstallImp::DeployFinalizerScript(const std::string& scriptName) {
    if (!m_finalizerFolder.exists()) {
        platform::log("Error:Copy Failed");
        return false;
    }
    const std::string target = m_finalizerFolder.scriptPath(scriptName);
    const std::optional<std::string> source =
        platform::Bundle::mainBundle().pathForResource(scriptName, std::nullopt);
    platform::log("%@", {target});
    platform::log("%@", {source.value_or("(null)")});
    if (platform::FileManager::entryAt(target)) {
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
