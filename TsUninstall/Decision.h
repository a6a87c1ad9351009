// What is to become of one item of an uninstallation, and why: the answer of each of the
// job's checks, which the dry run and the real run take alike.
#pragma once

#include <string>

enum class PlanAction { Remove, Keep, Refuse };

struct Decision {
    PlanAction action = PlanAction::Remove;
    std::string reason;
};

// The fixed reasons, each in one place: PlanNames.cpp gives them their words. Reasons that
// name a path or an account are made where they are decided.
namespace reason {
inline constexpr const char* kProductRunning = "the product is running";
inline constexpr const char* kNotThere = "not there";
inline constexpr const char* kListed = "listed";
inline constexpr const char* kListedFolder = "listed folder";
inline constexpr const char* kEmptyFolder = "empty folder";
inline constexpr const char* kNotEmpty = "not empty";
inline constexpr const char* kCannotList = "cannot be listed";
inline constexpr const char* kKeptInHome = "under the home folder, kept with -savepreferences";
inline constexpr const char* kDefaults = "the product's user defaults, also with -savepreferences";
inline constexpr const char* kNoIdentifier = "no usable bundle identifier";
inline constexpr const char* kDockTile = "the product's tile";
inline constexpr const char* kNoDockList = "no Dock list";
inline constexpr const char* kNoProductBundle = "no product bundle is known";
inline constexpr const char* kNoTile = "no tile of the product";
inline constexpr const char* kReceipt = "package receipt";
inline constexpr const char* kReceiptNotRegistered = "not registered";
// The self-removal's, when a listed path takes the product folder with it.
inline constexpr const char* kSelfGoneWithListedPaths = "removed with the listed paths";
}  // namespace reason

inline bool isNotThere(const Decision& decision) {
    return decision.action == PlanAction::Remove && decision.reason == reason::kNotThere;
}
