// The last check before anything is removed or made writable with root rights: a path
// that cannot belong to the product (the folders of platform/ProtectedFolders.txt, home
// folders and the folders above them, a home's Library and its standard folders) is
// refused, whether it is written so or only leads there through a symbolic link.
#pragma once

#include <optional>
#include <string>

#include "platform/Authorization.h"
#include "platform/FolderAnchor.h"

class RemovalGuard {
public:
    RemovalGuard() = delete;

    // Why the absolute `path` is protected, or absent when it is not. A pure text rule on
    // the standardized path: the file system is not looked at, except for the homes,
    // which are worked out once for each value of HOME.
    static std::optional<std::string> protectionOf(const std::string& path);

    // Why the standardized `path` may not be removed (or, with `permissionChange`, handed
    // over as a whole tree), or absent when it may: it must be absolute, and neither
    // its standardized form nor its real path may be protected; a tree handed over must
    // pass resolved in full too, as a tool may follow a link given as its target. Logs
    // nothing. Where it may, `realEntry` (when given) gets where `rm -rf path` acts: the
    // real path of the folder that holds it (folders that do not exist yet kept as written;
    // one that the user may not look into resolved with the administrator's rights when
    // `authorization` is given), joined with its last name: the path that was checked.
    static std::optional<std::string> refusalOf(const std::string& path, bool permissionChange,
                                                platform::AuthorizationRef* authorization = nullptr,
                                                std::string* realEntry = nullptr);
    // As refusalOf for a removal; with `realHome` (a user's home, where it leads) the path
    // is refused too unless where it leads stays inside that home. With `anchor`, where it
    // may: the anchor of `realEntry` (platform::anchorFor) when the opening that makes it
    // also showed the path to be its own real path, which then needs no resolving of its
    // own; else left empty, for the caller to anchor `realEntry` itself.
    static std::optional<std::string> refusalToRemove(
        const std::string& path, const std::string* realHome,
        platform::AuthorizationRef* authorization = nullptr, std::string* realEntry = nullptr,
        std::optional<platform::FolderAnchor>* anchor = nullptr);
    // Yes without a reason; else logs the refusal as an "Error:" line that names the path.
    static bool logRefusal(const std::string& path, const std::optional<std::string>& reason);
};
