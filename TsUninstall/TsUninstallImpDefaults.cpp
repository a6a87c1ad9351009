// The uninstall job's clean-up of the user's own account: the product's user defaults and
// its Dock tile.
#include <utility>
#include <vector>

#include "TsUninstall/ItemDecisions.h"
#include "TsUninstall/ProductRecord.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/UserHomeSteps.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/PropertyList.h"
#include "platform/Shell.h"

std::optional<std::string> TsUninstallImp::bundleIdentifierForApp(const std::string& appDirectory) const {
    return ProductRecord(m_productDirectory).bundleInfoString(appDirectory, "CFBundleIdentifier");
}

bool TsUninstallImp::removeDefaultsForApp(const std::string& appDirectory) {
    const std::optional<std::string> identifier = bundleIdentifierForApp(appDirectory);
    const Decision decision = decideDefaults(identifier);
    // The store refuses a name that is empty, absent or not a single file name, so no
    // identifier can reach a file outside the domain folder.
    platform::Preferences::removePersistentDomain(identifier);
    const bool saved = platform::Preferences::synchronize();
    recordItem(PlanItemKind::Defaults, identifier.value_or(""), decision,
               decision.action == PlanAction::Remove ? std::optional<bool>(saved) : std::nullopt,
               platform::FileManager::userName());
    for (const UserHome& other : otherUsers()) {
        UserHomeSteps(*this, other).removeDefaults(identifier, m_record);
    }
    return saved;
}

bool TsUninstallImp::RemoveDockIconIfExists() {
    std::optional<platform::PropertyList> preferences;
    const DockDecision dock = decideDockTile(m_tessBundleDirectory, &preferences);
    const std::string item = m_tessBundleDirectory.value_or("");
    const std::string user = platform::FileManager::userName();
    bool removed = false;
    if (dock.decision.action != PlanAction::Remove) {
        recordItem(PlanItemKind::DockTile, item, dock.decision, std::nullopt, user);
    } else {
        // Changed in place and handed back whole: a long list is never copied.
        removed =
            removeDockTiles(*preferences, dock) &&
            platform::Preferences::setDomainValues(kDockDomain, std::move(*preferences), kDockAppsKey) &&
            platform::Preferences::appSynchronize(kDockDomain);
        if (!removed) {
            platform::log("Error:The Dock's preferences could not be saved; the product's tile stays in %@",
                          {platform::Preferences::pathForDomain(kDockDomain)});
        }
        recordItem(PlanItemKind::DockTile, item, dock.decision, removed, user);
    }
    bool restart = removed;
    for (const UserHome& other : otherUsers()) {
        restart = UserHomeSteps(*this, other).removeDockTile(m_record) || restart;
    }
    if (restart) {
        // Every Dock that runs reads its list again when it starts; the exit status says
        // nothing we act on. Nothing that follows waits for it: it runs beside the removals
        // and is waited for before the hand-over to the finalizer.
        m_dockRestart = platform::shell::start({"/usr/bin/killall", "-TERM", "Dock"});
    }
    return removed;
}
