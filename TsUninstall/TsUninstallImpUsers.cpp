// The uninstall job's steps in the homes of other users (a run for every user, as root):
// their listed "~" paths, their defaults domain files and their Dock tiles. Every folder
// of a home may be a link or swapped at any moment by its user, so each item is resolved,
// checked to stay inside that home, and then acted on from its folder opened without
// following links (FolderAnchor.h); a file rewritten there keeps its user's owner and mode.
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/FolderAnchor.h"
#include "platform/FolderFile.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Preferences.h"
#include "platform/PropertyList.h"

namespace {

constexpr const char* kDockDomain = "com.apple.dock";
constexpr const char* kDockAppsKey = "persistent-apps";
// More than any preferences file holds; a larger one is nobody's Dock list.
constexpr size_t kMaxPreferencesFile = size_t{64} << 20;

std::string preferencesFile(const UserHome& user, const std::string& domain) {
    return user.home + "/Library/Preferences/" + domain + ".plist";
}

// The folder of `path` (a file in the user's home) opened without following links, with
// the file's name; absent, with `why`, when the path leads outside the home or a folder
// on the way is not one any more.
std::optional<platform::FolderAnchor> anchorInHome(const UserHome& user, const std::string& path,
                                                   std::string* why) {
    const std::optional<std::string> real = RemovalGuard::realPathOfEntry(path);
    if (!real) {
        *why = "its folder cannot be resolved";
        return std::nullopt;
    }
    if (std::optional<std::string> outside = outsideHomeRefusal(*real, user.realHome)) {
        *why = std::move(*outside);
        return std::nullopt;
    }
    std::optional<platform::FolderAnchor> anchor = platform::anchorFor(*real, why);
    if (anchor && !anchor->gone && anchor->rest.find('/') != std::string::npos) {
        // The names below the anchor would be looked up again; that is safe only where nobody
        // but root may change them, which is never so for a file of a user's own folder.
        *why = *real + " is not in a folder of the user's own";
        return std::nullopt;
    }
    return anchor;
}

}  // namespace

struct TsUninstallImp::UserDock {
    DockDecision dock;
    std::optional<platform::FolderAnchor> anchor;
    platform::FolderFile file;
    platform::PlistFormat format = platform::PlistFormat::Binary;
    std::optional<platform::PropertyList> preferences;
};

std::vector<std::string> TsUninstallImp::userPaths(const UserHome& user) const {
    // The path list's remove-if-empty folders stand in m_removePaths already expanded, so
    // only its paths to delete map here; the "~" remove-if-empty ones follow them.
    std::vector<std::string> out;
    for (const std::string& listed : m_removePaths.value_or(StringList{})) {
        if (std::optional<std::string> path = listedPathInHome(listed, user.home)) {
            out.push_back(std::move(*path));
        }
    }
    for (std::string& path : userRemoveIfEmptyPaths(user)) {
        out.push_back(std::move(path));
    }
    return out;
}

TsUninstallImp::StringList TsUninstallImp::userRemoveIfEmptyPaths(const UserHome& user) const {
    StringList out;
    for (const std::string& listed : m_homeRemoveIfEmptyPaths) {
        if (std::optional<std::string> path = listedPathInHome(listed, user.home)) {
            out.push_back(std::move(*path));
        }
    }
    return out;
}

Decision TsUninstallImp::decideUserPath(const UserHome& user, const std::string& path,
                                        const GoneSet* gone) const {
    const StringList removeIfEmpty = userRemoveIfEmptyPaths(user);
    Decision decision = decideComponent(path, gone, &removeIfEmpty);
    const bool there = !(decision.action == PlanAction::Remove && decision.reason == "not there");
    if (m_saveUserPreferences && there) {
        return {PlanAction::Keep, "under " + user.user + "'s home folder, kept with -savepreferences"};
    }
    return decision;
}

Decision TsUninstallImp::decideUserDefaults(const UserHome& user,
                                            const std::optional<std::string>& identifier) const {
    Decision decision = decideDefaults(identifier);
    std::string why;
    if (decision.action == PlanAction::Remove &&
        !anchorInHome(user, preferencesFile(user, *identifier), &why)) {
        return {PlanAction::Refuse, why};
    }
    return decision;
}

void TsUninstallImp::removeUserDefaults(const UserHome& user, const std::optional<std::string>& identifier) {
    Decision decision = decideDefaults(identifier);
    std::optional<bool> succeeded;
    if (decision.action == PlanAction::Remove) {
        const std::string file = preferencesFile(user, *identifier);
        std::string why;
        const std::optional<platform::FolderAnchor> anchor = anchorInHome(user, file, &why);
        if (!anchor) {
            RemovalGuard::logRefusal(file, why);
            decision = {PlanAction::Refuse, why};
        } else {
            succeeded = anchor->gone || platform::removeFileIn(anchor->folder.get(), anchor->rest, &why);
            if (*succeeded) {
                platform::log("User defaults of %@ deleted: %@", {user.user, file});
            } else {
                platform::log("Error:The user defaults of %@ could not be deleted: %@: %@",
                              {user.user, file, why});
            }
        }
    }
    note(PlanItemKind::Defaults, identifier.value_or(""), decision, succeeded, user.user);
}

TsUninstallImp::UserDock TsUninstallImp::decideUserDockTile(const UserHome& user) const {
    UserDock out;
    const std::string file = preferencesFile(user, kDockDomain);
    std::string why;
    out.anchor = anchorInHome(user, file, &why);
    if (!out.anchor) {
        out.dock.decision = {PlanAction::Refuse, why};
        return out;
    }
    std::optional<platform::FolderFile> read;
    if (!out.anchor->gone) {
        read = platform::readFileIn(out.anchor->folder.get(), out.anchor->rest, kMaxPreferencesFile, &why);
    }
    if (read && read->uid != user.uid) {
        read.reset();  // another account's file in the user's folder is not the user's list
        why = "the file is not " + user.user + "'s";
    }
    if (read) {
        out.preferences = platform::PropertyList::parse(read->bytes, &out.format);
        out.file = std::move(*read);
    }
    if (!out.preferences || !out.preferences->isDictionary()) {
        platform::log("Unable to retrieve persistent-apps from dock preferences.");
        out.dock.decision = {PlanAction::Keep, why.empty() ? "no Dock list" : "no Dock list: " + why};
        return out;
    }
    out.dock = decideTilesIn(out.preferences->get(kDockAppsKey));
    return out;
}

bool TsUninstallImp::removeUserDockTile(const UserHome& user) {
    UserDock dock = decideUserDockTile(user);
    const std::string item = m_tessBundleDirectory.value_or("");
    if (dock.dock.decision.action != PlanAction::Remove) {
        if (dock.dock.decision.action == PlanAction::Refuse) {
            RemovalGuard::logRefusal(preferencesFile(user, kDockDomain), dock.dock.decision.reason);
        }
        note(PlanItemKind::DockTile, item, dock.dock.decision, std::nullopt, user.user);
        return false;
    }
    for (const size_t place : dock.dock.tiles) {
        dock.dock.apps->removeAt(place);
    }
    dock.preferences->set(kDockAppsKey, *dock.dock.apps);
    const std::string bytes = dock.preferences->serialize(dock.format);
    std::string why = "it cannot be written as a property list";
    const bool saved =
        !bytes.empty() && platform::replaceFileIn(dock.anchor->folder.get(), dock.anchor->rest, bytes,
                                                  dock.file.uid, dock.file.gid, dock.file.mode, &why);
    if (!saved) {
        platform::log(
            "Error:The Dock's preferences of %@ could not be saved; the product's tile stays in %@: %@",
            {user.user, preferencesFile(user, kDockDomain), why});
    }
    note(PlanItemKind::DockTile, item, dock.dock.decision, saved, user.user);
    return saved;
}

void TsUninstallImp::removeUserPaths(const UserHome& user, platform::AuthorizationRef* authorization) {
    for (const std::string& path : userPaths(user)) {
        Decision decision = decideUserPath(user, path, nullptr);
        std::optional<bool> succeeded;
        if (decision.action == PlanAction::Remove) {
            succeeded = removePathDeciding(path, authorization, decision, &user.realHome) == kUninstallDone;
            if (decision.action != PlanAction::Remove) {
                succeeded.reset();  // refused: nothing was carried out
            }
        }
        note(PlanItemKind::Path, path, std::move(decision), succeeded, user.user);
    }
}

void TsUninstallImp::planUserDefaults(std::vector<PlanItem>& items,
                                      const std::optional<std::string>& identifier) const {
    for (const UserHome& user : m_userHomes ? m_userHomes->users : std::vector<UserHome>{}) {
        items.push_back({PlanItemKind::Defaults,
                         identifier.value_or(""),
                         decideUserDefaults(user, identifier),
                         {},
                         {},
                         user.user});
    }
}

void TsUninstallImp::planUserDocks(std::vector<PlanItem>& items) const {
    for (const UserHome& user : m_userHomes ? m_userHomes->users : std::vector<UserHome>{}) {
        items.push_back({PlanItemKind::DockTile,
                         m_tessBundleDirectory.value_or(""),
                         decideUserDockTile(user).dock.decision,
                         {},
                         {},
                         user.user});
    }
}

void TsUninstallImp::planUserPaths(std::vector<PlanItem>& items, GoneSet& gone) const {
    for (const UserHome& user : m_userHomes ? m_userHomes->users : std::vector<UserHome>{}) {
        for (const std::string& path : userPaths(user)) {
            Decision decision = decideUserPath(user, path, &gone);
            if (decision.action == PlanAction::Remove) {
                std::string realEntry;
                std::optional<std::string> refusal =
                    RemovalGuard::refusalOf(path, false, nullptr, &realEntry);
                if (!refusal) {
                    refusal = outsideHomeRefusal(realEntry, user.realHome);
                }
                if (refusal) {
                    decision = {PlanAction::Refuse, *refusal};
                } else {
                    gone.insert(path);
                }
            }
            items.push_back({PlanItemKind::Path, path, std::move(decision), {}, {}, user.user});
        }
    }
}
