#include "TsUninstall/ItemDecisions.h"

#include <utility>

#include "platform/Log.h"
#include "platform/PercentEncoding.h"
#include "platform/Preferences.h"
#include "platform/TextSearch.h"

namespace {

using View = platform::PropertyList::View;

// The tile's location text at tile-data / file-data / _CFURLString; absent for an entry
// of any other shape.
std::optional<std::string_view> tileUrl(const View& entry) {
    std::optional<View> fileData;
    if (const std::optional<View> tileData = entry.get("tile-data")) {
        fileData = tileData->get("file-data");
    }
    const std::optional<View> url = fileData ? fileData->get("_CFURLString") : std::nullopt;
    return url ? url->stringValue() : std::nullopt;
}

}  // namespace

Decision decideDefaults(const std::optional<std::string>& identifier) {
    if (!identifier || !platform::Preferences::isValidDomainName(*identifier)) {
        return {PlanAction::Keep, reason::kNoIdentifier};
    }
    return {PlanAction::Remove, reason::kDefaults};
}

std::optional<View> dockAppsIn(const std::optional<platform::PropertyList>& preferences) {
    return preferences ? preferences->view().get(kDockAppsKey) : std::nullopt;
}

DockDecision decideDockTile(const std::optional<std::string>& productBundle,
                            std::optional<platform::PropertyList>* preferences) {
    std::optional<platform::PropertyList> read = platform::Preferences::copyDomainValues(kDockDomain);
    DockDecision out = decideTilesIn(dockAppsIn(read), productBundle);
    if (preferences != nullptr) {
        *preferences = std::move(read);
    }
    return out;
}

bool removeDockTiles(platform::PropertyList& preferences, const DockDecision& dock) {
    const std::optional<View> apps = preferences.view().get(kDockAppsKey);
    if (!apps) {
        return false;
    }
    bool removed = true;
    for (const size_t place : dock.tiles) {
        removed = preferences.removeAt(*apps, place) && removed;
    }
    return removed;
}

DockDecision decideTilesIn(const std::optional<View>& apps, const std::optional<std::string>& productBundle) {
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
    std::vector<std::pair<size_t, View>> matching;
    for (size_t i = 0, count = apps->size(); i < count; ++i) {
        const std::optional<View> entry = apps->at(i);
        const std::optional<std::string_view> url = entry ? tileUrl(*entry) : std::nullopt;
        if (!url || url->empty()) {
            continue;
        }
        const std::optional<std::string> decoded = platform::replacingPercentEscapes(*url);
        platform::log("%@", {decoded ? std::string_view(*decoded) : std::string_view("(null)")});
        if (decoded && platform::containsIgnoringCase(*decoded, *productBundle)) {
            matching.emplace_back(i, *entry);
        }
    }
    if (matching.empty()) {
        out.decision = {PlanAction::Keep, reason::kNoTile};
        return out;
    }
    // The last matching tile in list order is the one removed, with every copy of it; all
    // other entries stay as they are, in order. Taken out from the end, so that the places
    // still to come stay right.
    const View& match = matching.back().second;
    for (auto tile = matching.rbegin(); tile != matching.rend(); ++tile) {
        if (tile->second == match) {
            out.tiles.push_back(tile->first);
        }
    }
    out.decision = {PlanAction::Remove, reason::kDockTile};
    return out;
}
