// Where a privileged tool starts when it acts on a path that other users could change:
// the folders are opened one by one from "/" without following a link, and the tool is
// given the rest of the path relative to the folder opened last. A folder on the way that
// somebody swaps for a link after the path was checked then makes the opening fail, and
// a swapped last name is acted on as the link it is, never through it.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/FileDescriptor.h"

namespace platform {

struct FolderAnchor {
    UniqueFd folder;    // an O_PATH descriptor of the folder to start the tool in
    std::string rest;   // the path below that folder, never empty, never starting with "/"
    bool gone = false;  // a folder on the way does not exist where others could make it: nothing to act on
};

// For the absolute, standardized `realPath` (its folders already resolved and checked):
// opens its folders down to the first one below the last folder that a user other than
// root may write (its owner is not root, or its group or everybody may write it), or down
// to the entry's own folder when that one is such a folder. Below the folder it gives,
// nobody but root can change a name. A folder that this user may not look into ends the
// opening where it is, and so does a folder that does not exist, as long as only root may
// make it (where others could, `gone` says so). Absent, with `why`, when a folder on the way is no longer a
// folder (a link or a file put in its place) or cannot be opened.
std::optional<FolderAnchor> anchorFor(const std::string& realPath, std::string* why);

// For the absolute, standardized `path`, not yet resolved: the anchor that anchorFor gives
// for it, when the same opening shows that `path` is its own real path (every folder above
// its entry exists, is a folder and no link, and this user may look into it), so that the
// one walk serves both as its resolution and as its anchor. Absent in every other case:
// the caller then resolves the path and anchors its real path as before.
std::optional<FolderAnchor> anchorForOwnRealPath(const std::string& path);

// While one lives, the openings on its thread remember every folder that they found to be
// a folder (no link) that only root may change, reached from "/" through folders that only
// root may change, and do not look at it again: nobody but root can change such a folder,
// then or later. For a step of many removals as root, which changes no folder's owner or
// mode while it lives; what they found others may change is looked at every time.
class RootOnlyFolders {
public:
    RootOnlyFolders();
    ~RootOnlyFolders();
    RootOnlyFolders(const RootOnlyFolders&) = delete;
    RootOnlyFolders& operator=(const RootOnlyFolders&) = delete;

    struct Access;  // the openings' own way in

private:
    RootOnlyFolders* m_outer;  // the one this one stands in for until it ends
    std::set<std::string, std::less<>> m_folders;
};

}  // namespace platform
