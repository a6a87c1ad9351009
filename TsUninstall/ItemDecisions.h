// The decisions on the items of a user's account that the run and the plan share: the
// product's user defaults domain, and the product's tile in a Dock list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/Decision.h"
#include "platform/PropertyList.h"

// The defaults domain named by the bundle identifier (absent: none could be read).
Decision decideDefaults(const std::optional<std::string>& identifier);

struct DockDecision {
    Decision decision;
    std::vector<size_t> tiles;  // the places in the Dock list to take out, last first
};

// The Dock list in the Dock's preferences (absent: there are none), borrowed from them.
std::optional<platform::PropertyList::View> dockAppsIn(
    const std::optional<platform::PropertyList>& preferences);
std::optional<platform::PropertyList::View> dockAppsIn(const std::optional<platform::PropertyList>&&) =
    delete;

// Which tiles of the Dock list `apps` (absent: there is none) are the product bundle's:
// the last one whose location names `productBundle` (absent: none is known), with every
// copy of it. Each tile's location is logged.
DockDecision decideTilesIn(const std::optional<platform::PropertyList::View>& apps,
                           const std::optional<std::string>& productBundle);
// The same, on the running user's Dock list; `preferences`, when given, receives the
// Dock's preferences that the decision was taken on, for the step that changes them.
DockDecision decideDockTile(const std::optional<std::string>& productBundle,
                            std::optional<platform::PropertyList>* preferences = nullptr);
// Takes the decision's tiles out of the Dock list in `preferences`; false when there is
// no list to take them from.
bool removeDockTiles(platform::PropertyList& preferences, const DockDecision& dock);
// The Dock's list and its key, as its preferences keep them.
inline constexpr const char* kDockDomain = "com.apple.dock";
inline constexpr const char* kDockAppsKey = "persistent-apps";
