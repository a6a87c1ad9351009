// The uninstall job's steps in the home of another user (a run for every user, as root):
// the listed "~" paths, the defaults domain file and the Dock tile there. Every folder of
// a home may be a link or swapped at any moment by its user, so each item is resolved,
// checked to stay inside that home, and then acted on from its folder opened without
// following links (FolderAnchor.h); a file rewritten there keeps its user's owner and mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/Decision.h"
#include "TsUninstall/ItemDecisions.h"
#include "TsUninstall/RemovedPaths.h"
#include "TsUninstall/UninstallRecord.h"
#include "TsUninstall/UserHomes.h"
#include "platform/FolderAnchor.h"
#include "platform/FolderFile.h"

class TsUninstallImp;

class UserHomeSteps {
public:
    UserHomeSteps(const TsUninstallImp& job, const UserHome& user) : m_job(job), m_user(user) {}

    // The listed "~" paths in the home, standardized, in list order, the remove-if-empty ones last.
    std::vector<std::string> paths() const;
    Decision decidePath(const std::string& path, const RemovedPaths* removedBefore) const;

    Decision decideDefaults(const std::optional<std::string>& identifier) const;
    // Removes the defaults domain file and records what became of it.
    void removeDefaults(const std::optional<std::string>& identifier, UninstallRecord* record) const;

    // The user's Dock list as read, and the decision on it.
    struct Dock {
        DockDecision dock;
        std::optional<platform::FolderAnchor> anchor;
        platform::FolderFile file;
        platform::PlistFormat format = platform::PlistFormat::Binary;
        std::optional<platform::PropertyList> preferences;
    };
    Dock decideDockTile() const;
    // Takes the product's tile out of the user's Dock list and records it; yes when the
    // list was rewritten.
    bool removeDockTile(UninstallRecord* record) const;

private:
    std::vector<std::string> removeIfEmptyPaths() const;
    std::string preferencesFile(const std::string& domain) const;

    const TsUninstallImp& m_job;
    const UserHome& m_user;
};
