#include "TsUninstall/ItemDecisions.h"

#include <utility>

#include "platform/Log.h"
#include "platform/PercentEncoding.h"
#include "platform/Preferences.h"
#include "platform/TextSearch.h"

namespace {

// The tile's location text at tile-data / file-data / _CFURLString; absent for an entry
// of any other shape.
std::optional<std::string> tileUrl(const platform::PropertyList& entry) {
    using platform::valueForKey;
    return platform::stringValue(
        valueForKey(valueForKey(entry.get("tile-data"), "file-data"), "_CFURLString"));
}

}  // namespace

Decision decideDefaults(const std::optional<std::string>& identifier) {
    if (!identifier || !platform::Preferences::isValidDomainName(*identifier)) {
        return {PlanAction::Keep, reason::kNoIdentifier};
    }
    return {PlanAction::Remove, reason::kDefaults};
}

DockDecision decideDockTile(const std::optional<std::string>& productBundle) {
    return decideTilesIn(platform::Preferences::copyAppValue(kDockAppsKey, kDockDomain), productBundle);
}

DockDecision decideTilesIn(std::optional<platform::PropertyList> apps,
                           const std::optional<std::string>& productBundle) {
    DockDecision out;
    if (!apps || !apps->isArray()) {
        platform::log("Unable to retrieve persistent-apps from dock preferences.");
        out.decision = {PlanAction::Keep, reason::kNoDockList};
        return out;
    }
    if (!productBundle) {
        out.decision = {PlanAction::Keep, reason::kNoProductBundle};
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
        if (decoded && platform::containsIgnoringCase(*decoded, *productBundle)) {
            matching.emplace_back(i, std::move(*entry));
        }
    }
    if (matching.empty()) {
        out.decision = {PlanAction::Keep, reason::kNoTile};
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
    out.decision = {PlanAction::Remove, reason::kDockTile};
    return out;
}
