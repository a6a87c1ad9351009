// File-system operations for the user who runs the program, and the user's home and
// private temporary folders.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What is at a path itself (a symbolic link is taken as the link it is).
struct EntryInfo {
    bool isDirectory = false;
    bool isRegularFile = false;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;  // the permission bits
    dev_t device = 0;
};

class FileManager {
public:
    // Yes when anything exists at the path (a dangling symbolic link counts as nothing).
    static bool fileExists(const std::string& path);
    static bool fileExists(const std::string& path, bool& isDirectory);

    // The entry at the path, a dangling symbolic link included; absent when there is none or
    // it cannot be looked at, and then `why` (when given) says which.
    enum class NoEntry { Missing, Denied, Unknown };
    static std::optional<EntryInfo> entryAt(const std::string& path, NoEntry* why = nullptr);

    // Names directly inside the directory, hidden ones included; absent on failure.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);

    // Removes a file, a symbolic link or a whole directory tree (never following links).
    static bool removeItem(const std::string& path);

    // Copies a regular file with its permission bits; fails when the target exists. Neither
    // path may end in a symbolic link, and the source must be a file that nobody but its
    // owner, root or this user, may change (else `reason`, when given, says so): what is
    // copied is what those two put there.
    static bool copyItem(const std::string& source, const std::string& target, std::string* reason = nullptr);

    // The whole content of a regular file; absent for anything else or when it cannot be
    // read. A FIFO at the path cannot make the read hang.
    static std::optional<std::string> contentsAtPath(const std::string& path);

    // Writes `bytes` to a temporary file beside `path` and renames it over `path`, so that
    // a reader never sees a part-written file. An existing file keeps its mode; a new one
    // gets `newFileMode` less the umask. On failure `reason` (when given) says why and the
    // old file, if any, is untouched.
    static bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* reason,
                                    unsigned newFileMode = 0644);

    // Why writeNewFileAtomically would refuse `path`, or absent when it would write it:
    // `path` must name a regular file or nothing in an existing folder; a symbolic link
    // (never followed), a device, a FIFO, a socket or a folder is refused. With
    // `onlyOwnerWritesFolder` the folder must be owned by the running user or root, and no
    // one else may write it (group, others, sticky or not).
    static std::optional<std::string> refusalToWriteNewFile(const std::string& path,
                                                            bool onlyOwnerWritesFolder);

    // Writes `bytes` as a new file of the running user at `path`, of mode `newFileMode`
    // less the umask whatever was there before, and renames it over `path`, so that a
    // reader never sees a part-written file. The folder is opened once; the temporary file
    // and the final name are made relative to it, without following a link at either. A
    // target that refusalToWriteNewFile refuses is left as it is. On failure `reason` (when
    // given) says why.
    static bool writeNewFileAtomically(const std::string& path, std::string_view bytes, std::string* reason,
                                       bool onlyOwnerWritesFolder, unsigned newFileMode = 0644);

    // $HOME standardized (path::standardize) when it is absolute and names an existing
    // folder other than "/" that is not one of the system's protected folders
    // (ProtectedFolders.h); else the password database's entry for the user, standardized.
    // Empty when neither is usable.
    static std::string homeDirectory();

    // $TMPDIR when it is a directory of the user's that no one else may write; else a
    // private per-user folder under /tmp (mode 0700, created when missing). Ends in "/".
    // Empty when no safe folder can be had.
    static std::string temporaryDirectory();

    // A new folder of this run's own, named `prefix` and six random characters, mode 0700:
    // in temporaryDirectory(), or, when that cannot be had (somebody else holds its name),
    // in /tmp itself, whose sticky bit keeps others from replacing it. Empty on failure.
    static std::string makePrivateFolder(const std::string& prefix);

    // The user name of the real user id.
    static std::string userName();
};

}  // namespace platform
