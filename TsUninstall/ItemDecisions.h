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
    std::optional<platform::PropertyList> apps;  // the Dock's list, when a tile is to go
    std::vector<size_t> tiles;                   // the places to take out, last first
};

// Which tiles of the Dock list `apps` (absent: there is none) are the product bundle's:
// the last one whose location names `productBundle` (absent: none is known), with every
// copy of it. Each tile's location is logged.
DockDecision decideTilesIn(std::optional<platform::PropertyList> apps,
                           const std::optional<std::string>& productBundle);
// The same, on the running user's Dock list.
DockDecision decideDockTile(const std::optional<std::string>& productBundle);
// The Dock's list and its key, as its preferences keep them.
inline constexpr const char* kDockDomain = "com.apple.dock";
inline constexpr const char* kDockAppsKey = "persistent-apps";
