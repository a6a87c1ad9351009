// The uninstall job's clean-up of the user's own account: the product's user defaults and
// its Dock tile.
#include <utility>
#include <vector>

#include "TsUninstall/TsUninstallImp.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PercentEncoding.h"
#include "platform/Preferences.h"
#include "platform/PropertyList.h"
#include "platform/Shell.h"
#include "platform/TextSearch.h"

namespace {

constexpr const char* kDockDomain = "com.apple.dock";
constexpr const char* kDockAppsKey = "persistent-apps";

// The tile's location text at tile-data / file-data / _CFURLString; absent for an entry
// of any other shape.
std::optional<std::string> tileUrl(const platform::PropertyList& entry) {
    using platform::valueForKey;
    return platform::stringValue(
        valueForKey(valueForKey(entry.get("tile-data"), "file-data"), "_CFURLString"));
}

}  // namespace

std::optional<std::string> TsUninstallImp::bundleIdentifierForApp(const std::string& appDirectory) const {
    return infoStringForApp(appDirectory, "CFBundleIdentifier");
}

Decision TsUninstallImp::decideDefaults(const std::optional<std::string>& identifier) {
    if (!identifier || !platform::Preferences::isValidDomainName(*identifier)) {
        return {PlanAction::Keep, "no usable bundle identifier"};
    }
    return {PlanAction::Remove, "the product's user defaults, also with -savepreferences"};
}

bool TsUninstallImp::removeDefaultsForApp(const std::string& appDirectory) {
    const std::optional<std::string> identifier = bundleIdentifierForApp(appDirectory);
    const Decision decision = decideDefaults(identifier);
    // The store refuses a name that is empty, absent or not a single file name, so no
    // identifier can reach a file outside the domain folder.
    platform::Preferences::removePersistentDomain(identifier);
    const bool saved = platform::Preferences::synchronize();
    note(PlanItemKind::Defaults, identifier.value_or(""), decision,
         decision.action == PlanAction::Remove ? std::optional<bool>(saved) : std::nullopt,
         platform::FileManager::userName());
    return saved;
}

TsUninstallImp::DockDecision TsUninstallImp::decideDockTile() const {
    return decideTilesIn(platform::Preferences::copyAppValue(kDockAppsKey, kDockDomain));
}

TsUninstallImp::DockDecision TsUninstallImp::decideTilesIn(std::optional<platform::PropertyList> apps) const {
    DockDecision out;
    if (!apps || !apps->isArray()) {
        platform::log("Unable to retrieve persistent-apps from dock preferences.");
        out.decision = {PlanAction::Keep, "no Dock list"};
        return out;
    }
    if (!m_tessBundleDirectory) {
        out.decision = {PlanAction::Keep, "no product bundle is known"};
        return out;
    }

    // One pass over the list. A tile equal to the one removed has its location, so it is
    // among the matching ones: those alone are kept at hand, with their places.
    std::vector<std::pair<size_t, platform::PropertyList>> matching;
    for (size_t i = 0; i < apps->size(); ++i) {
        std::optional<platform::PropertyList> entry = apps->at(i);
        const std::optional<std::string> url = entry ? tileUrl(*entry) : std::nullopt;
        if (!url || url->empty()) {
            continue;
        }
        const std::optional<std::string> decoded = platform::replacingPercentEscapes(*url);
        platform::log("%@", {decoded.value_or("(null)")});
        if (decoded && platform::containsIgnoringCase(*decoded, *m_tessBundleDirectory)) {
            matching.emplace_back(i, std::move(*entry));
        }
    }
    if (matching.empty()) {
        out.decision = {PlanAction::Keep, "no tile of the product"};
        return out;
    }
    // The last matching tile in list order is the one removed, with every copy of it; all
    // other entries stay as they are, in order. Taken out from the end, so that the places
    // still to come stay right.
    const platform::PropertyList& match = matching.back().second;
    for (auto tile = matching.rbegin(); tile != matching.rend(); ++tile) {
        if (tile->second == match) {
            out.tiles.push_back(tile->first);
        }
    }
    out.apps = std::move(apps);
    out.decision = {PlanAction::Remove, "the product's tile"};
    return out;
}

bool TsUninstallImp::RemoveDockIconIfExists() {
    DockDecision dock = decideDockTile();
    const std::string item = m_tessBundleDirectory.value_or("");
    const std::string user = platform::FileManager::userName();
    if (dock.decision.action != PlanAction::Remove) {
        note(PlanItemKind::DockTile, item, dock.decision, std::nullopt, user);
        return false;
    }
    for (const size_t place : dock.tiles) {
        dock.apps->removeAt(place);
    }
    if (!platform::Preferences::setAppValue(kDockAppsKey, dock.apps, kDockDomain) ||
        !platform::Preferences::appSynchronize(kDockDomain)) {
        platform::log("Error:The Dock's preferences could not be saved; the product's tile stays in %@",
                      {platform::Preferences::pathForDomain(kDockDomain)});
        note(PlanItemKind::DockTile, item, dock.decision, false, user);
        return false;
    }
    // The Dock reads its list when it starts; its exit status says nothing we act on.
    if (m_dockRestartDeferred) {
        m_dockRestartDue = true;  // once, after the other users' Docks
    } else {
        platform::shell::system("/usr/bin/killall -TERM Dock");
    }
    note(PlanItemKind::DockTile, item, dock.decision, true, user);
    return true;
}
