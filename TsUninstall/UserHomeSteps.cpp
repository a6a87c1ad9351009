/*
 * Decides and carries out what a run for every user does in one user's home. The deciding methods
 * change nothing on disk; the removing ones decide again by themselves instead of taking an
 * earlier decision, then act and record. Both the defaults file and the Dock list go through
 * anchorInHome, which resolves the path and opens its folder, so the later read, delete or rewrite
 * starts from that open folder and not from the path. The class only refers to the job and the
 * user, so both must outlive it.
 */
#include "TsUninstall/UserHomeSteps.h"

#include <utility>

#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"

namespace {

// More than any preferences file holds; a larger one is nobody's Dock list.
constexpr size_t kMaxPreferencesFile = size_t{64} << 20;

// The folder of `path` (a file in the user's home) opened without following links, with
// the file's name; absent, with `why`, when the path leads outside the home or a folder
// on the way is not one any more.
std::optional<platform::FolderAnchor> anchorInHome(const UserHome& user, const std::string& path,
                                                   std::string* why) {
    std::string real;
    // The guard also fills `real`, and the anchor below is opened from that resolved path, not
    // from the one passed in.
    if (std::optional<std::string> refusal =
            RemovalGuard::refusalToRemove(path, &user.realHome, nullptr, &real)) {
        *why = std::move(*refusal);
        return std::nullopt;
    }
    std::optional<platform::FolderAnchor> anchor = platform::anchorFor(real, why);
    // What remains below the anchor must be a bare file name: "com.apple.dock.plist" passes,
    // "Preferences/com.apple.dock.plist" is refused. A gone anchor is let through, and callers
    // must test `gone` before they use its folder.
    if (anchor && !anchor->gone && anchor->rest.find('/') != std::string::npos) {
        // The names below the anchor would be looked up again; that is safe only where nobody
        // but root may change them, which is never so for a file of a user's own folder.
        *why = real + " is not in a folder of the user's own";
        return std::nullopt;
    }
    return anchor;
}

}  // namespace

// Built on the home as the database writes it, so logs show the familiar path; anchorInHome does
// the resolving.
std::string UserHomeSteps::preferencesFile(const std::string& domain) const {
    return preferencesFileIn(m_user.home, domain);
}

std::vector<std::string> UserHomeSteps::paths() const {
    // The path list's remove-if-empty folders stand in the removal list already expanded,
    // so only its paths to delete map here; the "~" remove-if-empty ones follow them.
    std::vector<std::string> out;
    // Entries that do not start in "~" map to nothing and drop out here. For the home /Users/ann,
    // "~/Library/X" becomes /Users/ann/Library/X.
    for (const std::string& listed : m_job.removePaths()) {
        if (std::optional<std::string> path = listedPathInHome(listed, m_user.home)) {
            out.push_back(std::move(*path));
        }
    }
    for (std::string& path : removeIfEmptyPaths()) {
        out.push_back(std::move(path));
    }
    return out;
}

std::vector<std::string> UserHomeSteps::removeIfEmptyPaths() const {
    std::vector<std::string> out;
    for (const std::string& listed : m_job.homeRemoveIfEmptyPaths()) {
        if (std::optional<std::string> path = listedPathInHome(listed, m_user.home)) {
            out.push_back(std::move(*path));
        }
    }
    return out;
}

Decision UserHomeSteps::decidePath(const std::string& path, const RemovedPaths* removedBefore) const {
    const std::vector<std::string> removeIfEmpty = removeIfEmptyPaths();
    // The remove-if-empty list is handed over already mapped into this home, in the same form as
    // `path`, because the job's own list holds "~" entries.
    Decision decision = m_job.CheckComponentForUninstall(path, removedBefore, &removeIfEmpty);
    // An item that is not there keeps that decision, so the report does not claim to have kept it.
    // Any other decision, a refusal included, becomes Keep.
    if (m_job.saveUserPreferences() && !isNotThere(decision)) {
        return {PlanAction::Keep, "under " + m_user.user + "'s home folder, kept with -savepreferences"};
    }
    return decision;
}

Decision UserHomeSteps::decideDefaults(const std::optional<std::string>& identifier) const {
    // The `::` picks the free function; without it this method would call itself without end.
    Decision decision = ::decideDefaults(identifier);
    std::string why;
    // The identifier is dereferenced only after Remove, so the free function must give Remove only
    // when there is one. The anchor serves just as a test here, and removeDefaults opens its own.
    if (decision.action == PlanAction::Remove && !anchorInHome(m_user, preferencesFile(*identifier), &why)) {
        return {PlanAction::Refuse, why};
    }
    return decision;
}

void UserHomeSteps::removeDefaults(const std::optional<std::string>& identifier,
                                   UninstallRecord* record) const {
    Decision decision = ::decideDefaults(identifier);
    // Three states: absent when no removal was tried, otherwise whether it worked.
    std::optional<bool> succeeded;
    if (decision.action == PlanAction::Remove) {
        const std::string file = preferencesFile(*identifier);
        std::string why;
        const std::optional<platform::FolderAnchor> anchor = anchorInHome(m_user, file, &why);
        if (!anchor) {
            RemovalGuard::logRefusal(file, why);
            decision = {PlanAction::Refuse, why};
        } else {
            // A file that is already gone counts as deleted, and the short circuit keeps the gone
            // anchor's folder from being used.
            succeeded = anchor->gone || platform::removeFileIn(anchor->folder.get(), anchor->rest, &why);
            if (*succeeded) {
                platform::log("User defaults of %@ deleted: %@", {m_user.user, file});
            } else {
                platform::log("Error:The user defaults of %@ could not be deleted: %@: %@",
                              {m_user.user, file, why});
            }
        }
    }
    // Refused and kept items are recorded too. Without a record the removal above still takes
    // place.
    if (record != nullptr) {
        record->add(PlanItemKind::Defaults, identifier.value_or(""), decision, succeeded, m_user.user);
    }
}

UserHomeSteps::Dock UserHomeSteps::decideDockTile() const {
    Dock out;
    std::string why;
    out.anchor = anchorInHome(m_user, preferencesFile(kDockDomain), &why);
    if (!out.anchor) {
        out.dock.decision = {PlanAction::Refuse, why};
        return out;
    }
    std::optional<platform::FolderFile> read;
    // With a gone anchor nothing is read and `why` stays empty, so the decision below becomes Keep
    // with the plain "no list" reason.
    if (!out.anchor->gone) {
        // The limit passed is 64 << 20, or 67,108,864 bytes.
        read = platform::readFileIn(out.anchor->folder.get(), out.anchor->rest, kMaxPreferencesFile, &why);
    }
    // The anchor vouches for where the file lies, not for who owns it, hence this separate check
    // on the owner of the file that was read.
    if (read && read->uid != m_user.uid) {
        read.reset();  // another account's file in the user's folder is not the user's list
        why = "the file is not " + m_user.user + "'s";
    }
    if (read) {
        // Parsing comes before the move, which empties `read`. The format found is kept so that
        // the list is written back in the same one.
        out.preferences = platform::PropertyList::parse(read->bytes, &out.format);
        out.file = std::move(*read);
    }
    // An unreadable, foreign or malformed list leads to Keep, not Refuse, with the cause appended
    // when one is known.
    if (!out.preferences || !out.preferences->isDictionary()) {
        platform::log("Unable to retrieve persistent-apps from dock preferences.");
        out.dock.decision = {PlanAction::Keep, why.empty() ? std::string(reason::kNoDockList)
                                                           : reason::kNoDockList + (": " + why)};
        return out;
    }
    out.dock = decideTilesIn(dockAppsIn(out.preferences), m_job.tessBundleDirectory());
    return out;
}

bool UserHomeSteps::removeDockTile(UninstallRecord* record) const {
    Dock dock = decideDockTile();
    const std::string item = m_job.tessBundleDirectory().value_or("");
    // Every way out goes through this, so each call leaves one entry when there is a record. Not
    // tried and failed both return false; only the record tells them apart.
    const auto recorded = [&](std::optional<bool> succeeded) {
        if (record != nullptr) {
            record->add(PlanItemKind::DockTile, item, dock.dock.decision, succeeded, m_user.user);
        }
        return succeeded.value_or(false);
    };
    // Past this check the anchor, file and preferences are all set, since decideDockTile reaches a
    // Remove only after filling them.
    if (dock.dock.decision.action != PlanAction::Remove) {
        if (dock.dock.decision.action == PlanAction::Refuse) {
            RemovalGuard::logRefusal(preferencesFile(kDockDomain), dock.dock.decision.reason);
        }
        return recorded(std::nullopt);
    }
    // An empty string stands for both failures, no tile taken out and no serialized form, and
    // stops the write below.
    const std::string bytes = removeDockTiles(*dock.preferences, dock.dock)
                                  ? dock.preferences->serialize(dock.format)
                                  : std::string();
    // Preset for the case where replaceFileIn is never called and so cannot give a reason.
    std::string why = "it cannot be written as a property list";
    // The owner, group and mode are those read with the file; a run as root would otherwise risk
    // leaving the user a list that is not theirs.
    const bool saved =
        !bytes.empty() && platform::replaceFileIn(dock.anchor->folder.get(), dock.anchor->rest, bytes,
                                                  dock.file.uid, dock.file.gid, dock.file.mode, &why);
    if (!saved) {
        platform::log(
            "Error:The Dock's preferences of %@ could not be saved; the product's tile stays in %@: %@",
            {m_user.user, preferencesFile(kDockDomain), why});
    }
    return recorded(saved);
}
