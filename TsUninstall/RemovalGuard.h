// The last check before anything is removed or made writable with root rights: a path
// that cannot belong to the product (the folders of platform/ProtectedFolders.txt, home
// folders and the folders above them, a home's Library and its standard folders) is
// refused, whether it is written so or only leads there through a symbolic link.
#pragma once

#include <optional>
#include <string>

#include "platform/Authorization.h"

class RemovalGuard {
public:
    RemovalGuard() = delete;

    // Why the absolute `path` is protected, or absent when it is not. A pure text rule on
    // the standardized path: the file system is not looked at, except for the homes,
    // which are worked out once for each value of HOME.
    static std::optional<std::string> protectionOf(const std::string& path);

    // The real path of the folder that holds `path`, joined with its last name: where
    // `rm -rf path` acts. Folders that do not exist yet are kept as written. A folder that
    // the user may not look into is resolved with the administrator's rights when
    // `authorization` is given. Absent when a folder on the way cannot be resolved (it
    // could lead anywhere).
    static std::optional<std::string> realPathOfEntry(const std::string& path,
                                                      platform::AuthorizationRef* authorization = nullptr);

    // Why `path` may not be removed (or, with `permissionChange`, made writable as a whole
    // tree), or absent when it may: the rule of mayRemove and mayChangePermissions, which
    // the dry run asks too. Logs nothing. Where it may, `realEntry` (when given) gets where
    // `rm -rf path` acts (see realPathOfEntry), the path that was checked.
    static std::optional<std::string> refusalOf(const std::string& path, bool permissionChange,
                                                platform::AuthorizationRef* authorization = nullptr,
                                                std::string* realEntry = nullptr);
    // Yes without a reason; else logs the refusal as an "Error:" line that names the path.
    static bool logRefusal(const std::string& path, const std::optional<std::string>& reason);

    // Yes when `path` may be removed: absolute after standardization, and neither its
    // standardized form nor its real path (realPathOfEntry) is protected. A refusal is
    // logged as an "Error:" line that names the path.
    static bool mayRemove(const std::string& path, platform::AuthorizationRef* authorization = nullptr);

    // As mayRemove, and the path resolved in full must pass too: a recursive permission
    // change follows a symbolic link given as its target.
    static bool mayChangePermissions(const std::string& path,
                                     platform::AuthorizationRef* authorization = nullptr);
};
