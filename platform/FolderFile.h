// Files of a folder that another user owns, read, replaced or removed by name inside the
// folder that anchorFor (FolderAnchor.h) opened, so that root never follows a link that
// the folder's owner puts in place, whenever they put it there.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct FolderFile {
    std::string bytes;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

// The regular file `name` of the folder `folderFd` (a name, no "/"), with its owner and
// mode. Absent, with `why`, for anything else: a link, a FIFO, a file with a second hard
// link (it may be another file's name too), one larger than `limit` bytes, or none.
std::optional<FolderFile> readFileIn(int folderFd, const std::string& name, size_t limit, std::string* why);

// Replaces `name` in the folder atomically (a new file of a random name beside it, then a
// rename) by `bytes`, owned by `uid`:`gid` with `mode` (set-id bits dropped), so that its
// user can go on writing it. On failure `why` says why and the old file is untouched.
bool replaceFileIn(int folderFd, const std::string& name, std::string_view bytes, uid_t uid, gid_t gid,
                   mode_t mode, std::string* why);

// Removes `name` from the folder, as the link or file it is (never a folder); a name that
// is not there counts as removed.
bool removeFileIn(int folderFd, const std::string& name, std::string* why);

}  // namespace platform
