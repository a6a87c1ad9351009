/*
 * Settles whether the folder that holds the running uninstaller may go to the finalizer, by
 * comparing it with the folder of the listed product bundle after links are resolved. The
 * constructor standardizes the paths it is given, and the later checks only read them. Both
 * decisions share that comparison, log a refusal and return its reason; neither changes anything
 * on disk. A decision of Remove means that the finalizer takes the folder later.
 */
#include "TsUninstall/SelfRemovalTarget.h"

#include <utility>

#include "TsUninstall/RemovalGuard.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/ProcessInfo.h"
#include "platform/RealPath.h"

namespace {

// A folder on a file system of its own: its own name cannot be removed.
bool isMountPoint(const std::string& folder) {
    const std::optional<platform::EntryInfo> self = platform::FileManager::entryAt(folder);
    // The trailing "/." makes the lookup land on the parent folder itself even when its name is a
    // link, whose own device could differ. For /Volumes/Foo it asks about "/Volumes/.".
    const std::optional<platform::EntryInfo> parent =
        platform::FileManager::entryAt(platform::path::deletingLastComponent(folder) + "/.");
    return self && self->isDirectory && parent && self->device != parent->device;
}

// Root's finalizer may remove the product folder as it is; anybody else's must own it.
bool finalizerNeedsOwnership() {
    return platform::ProcessInfo::effectiveUserIdentifier() != 0;
}

}  // namespace

SelfRemovalTarget::SelfRemovalTarget(std::optional<std::string> productBundle,
                                     std::optional<std::string> productDirectory)
    : m_uninstallerBundle(platform::Bundle::mainBundle().bundlePath()) {
    // An absent bundle stays absent, and both checks then refuse. The folder below falls back to
    // the one that holds the uninstaller's bundle: /Applications/Foo/Uninstall.app gives
    // /Applications/Foo.
    if (productBundle) {
        m_productBundle = platform::path::standardize(*productBundle);
    }
    // The product folder alone: its parent holds other products, which stay as they are.
    m_productFolder = platform::path::standardize(
        productDirectory.value_or(platform::path::deletingLastComponent(m_uninstallerBundle)));
}

// Empty without a bundle; the callers in this class test m_productBundle before they use the
// result.
std::string SelfRemovalTarget::productBundleFolder() const {
    return m_productBundle ? platform::path::deletingLastComponent(*m_productBundle) : std::string();
}

bool SelfRemovalTarget::sitsBesideProductBundle() const {
    const std::optional<std::string> own = platform::realPathOfExistingPart(m_productFolder);
    // `own` is known to be present by the time of the comparison, so an unresolved bundle folder
    // compares unequal and gives no.
    return m_productBundle && own && own == platform::realPathOfExistingPart(productBundleFolder());
}

std::string SelfRemovalTarget::item() const {
    return !m_productBundle || sitsBesideProductBundle() ? m_productFolder : productBundleFolder();
}

Decision SelfRemovalTarget::decidePermissionChange() const {
    // `true` asks for the stricter rule for a whole tree that changes hands. A reason is present
    // whenever logRefusal says no, so it can be dereferenced below.
    const std::optional<std::string> refusal = RemovalGuard::refusalOf(m_productFolder, true);
    if (!RemovalGuard::logRefusal(m_productFolder, refusal)) {
        platform::log("Error:Failed to change permissions for %@", {m_productFolder});
        return {PlanAction::Refuse, "the uninstaller's folder " + m_productFolder + ": " + *refusal};
    }
    std::string why;
    if (!productBundleBesideUninstaller(&why)) {
        return {PlanAction::Refuse, why};
    }
    if (isMountPoint(m_productFolder)) {
        platform::log("Error:The product folder %@ is a mount point; it stays", {m_productFolder});
        return {PlanAction::Refuse, m_productFolder + " is a mount point; it stays"};
    }
    return {PlanAction::Remove,
            finalizerNeedsOwnership()
                ? "handed to the running user, then removed by the finalizer after the run"
                : "removed by the finalizer after the run"};
}

Decision SelfRemovalTarget::decideHandOver(std::string* realProductBundle) const {
    std::string why;
    std::optional<std::string> bundleBeside = productBundleBesideUninstaller(&why);
    if (!bundleBeside) {
        return {PlanAction::Refuse, why};
    }
    // The finalizer removes these two; it gets them only when they may go.
    for (const std::string& path : {m_productFolder, m_uninstallerBundle}) {
        const std::optional<std::string> refusal = RemovalGuard::refusalOf(path, false);
        if (!RemovalGuard::logRefusal(path, refusal)) {
            return {PlanAction::Refuse, path + ": " + *refusal};
        }
    }
    // Written only once both paths have passed, so a refusal leaves the caller's string as it was.
    if (realProductBundle != nullptr) {
        *realProductBundle = std::move(*bundleBeside);
    }
    return {PlanAction::Remove, "removed by the finalizer after the run"};
}

// `why` must not be null: each refusal writes through it.
std::optional<std::string> SelfRemovalTarget::productBundleBesideUninstaller(std::string* why) const {
    // Taken from the running bundle rather than m_productFolder, which the job may have set.
    const std::string uninstallerFolder = platform::path::deletingLastComponent(m_uninstallerBundle);
    const std::optional<std::string> realUninstallerFolder =
        platform::realPathOfExistingPart(uninstallerFolder);
    if (!m_productBundle) {
        platform::log(
            "Error:No product bundle is known for the folder %@ that holds the uninstaller; nothing is made "
            "writable and no finalizer starts",
            {realUninstallerFolder.value_or(uninstallerFolder)});
        *why = reason::kNoProductBundle;
        return std::nullopt;
    }
    // The product bundle itself is usually gone by now: its folder is what is compared.
    const std::string productFolder = productBundleFolder();
    const std::optional<std::string> realProductFolder = platform::realPathOfExistingPart(productFolder);
    // A folder that fails to resolve counts as a mismatch; the two are dereferenced only after
    // both are known to be present.
    if (!realUninstallerFolder || !realProductFolder || *realUninstallerFolder != *realProductFolder) {
        platform::log(
            "Error:The uninstaller's folder %@ is not the product bundle's folder %@; nothing is made "
            "writable and no finalizer starts",
            {realUninstallerFolder.value_or(uninstallerFolder), realProductFolder.value_or(productFolder)});
        *why = "not the product folder: the uninstaller is not beside " + *m_productBundle;
        return std::nullopt;
    }
    // Only the folder is resolved, and the bundle's last name is joined as written, so a bundle
    // that is gone still gets a path: /Link/Foo.app with /Link leading to /Data gives
    // /Data/Foo.app.
    const std::string realProductBundle = platform::path::appendingComponent(
        *realProductFolder, platform::path::lastComponent(*m_productBundle));
    // The finalizer reads it as one line.
    if (realProductBundle.find('\n') != std::string::npos) {
        platform::log(
            "Error:The product bundle's path %@ holds a line feed; nothing is made writable and no finalizer "
            "starts",
            {realProductBundle});
        *why = "the product bundle's path holds a line feed";
        return std::nullopt;
    }
    return realProductBundle;
}
