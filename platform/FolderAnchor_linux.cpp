#include "platform/FolderAnchor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {

struct RootOnlyFolders::Access {
    static thread_local RootOnlyFolders* current;  // the one alive on this thread, if any

    static bool holds(const RootOnlyFolders& folders, std::string_view folder) {
        return folders.m_folders.contains(folder);
    }
    static void add(RootOnlyFolders& folders, std::string_view folder) { folders.m_folders.emplace(folder); }
};

thread_local RootOnlyFolders* RootOnlyFolders::Access::current = nullptr;

RootOnlyFolders::RootOnlyFolders() : m_outer(Access::current) {
    Access::current = this;
}

RootOnlyFolders::~RootOnlyFolders() {
    Access::current = m_outer;
}

namespace {

bool writableByOthers(const struct stat& info) {
    return info.st_uid != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != 0) ||
           (info.st_mode & S_IWOTH) != 0;
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            out.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// parts[from, to) joined with "/".
std::string joined(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (!out.empty()) {
            out.push_back('/');
        }
        out += parts[i];
    }
    return out;
}

// Whether `path` is absolute, not "/", and written as path::standardize writes it: no
// empty, "." or ".." name.
bool isPlainAbsolute(std::string_view path) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') {
        return false;
    }
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Whether every folder of the standardized `path` below "/" and above its entry is a
// folder (no link) that only root may change, as a look at each by its path shows. Each
// look is as good as one through the folder opened before it: a name in a folder that only
// root may change cannot have been replaced by anybody else since, nor can it later. So a
// folder found so, from the top down, is remembered while a RootOnlyFolders lives.
bool onlyRootChangesTheWay(const std::string& path) {
    RootOnlyFolders* const remembered = RootOnlyFolders::Access::current;
    std::string prefix = path;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string_view folder(path.data(), slash);
        if (remembered != nullptr && RootOnlyFolders::Access::holds(*remembered, folder)) {
            continue;
        }
        prefix[slash] = '\0';
        struct stat info {};
        const bool rootOnly = fstatat(AT_FDCWD, prefix.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISDIR(info.st_mode) && !writableByOthers(info);
        prefix[slash] = '/';
        if (!rootOnly) {
            return false;
        }
        if (remembered != nullptr) {
            RootOnlyFolders::Access::add(*remembered, folder);
        }
    }
    return true;
}

// anchorFor's walk; `whole` (when given) says whether it opened every folder above the entry.
std::optional<FolderAnchor> walk(const std::string& realPath, std::string* why, bool* whole) {
    const auto fail = [&](const std::string& what) -> std::optional<FolderAnchor> {
        if (why != nullptr) {
            *why = what;
        }
        return std::nullopt;
    };
    if (!isPlainAbsolute(realPath)) {
        return fail("not a plain absolute path");
    }
    UniqueFd top(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!top.valid() || fstat(top.get(), &info) != 0) {
        return fail(std::string("cannot open /: ") + std::strerror(errno));
    }
    if (!writableByOthers(info) && onlyRootChangesTheWay(realPath)) {
        // What the opening below would find: no folder on the way that others may write,
        // none missing, so the tool starts in "/" with the whole path.
        if (whole != nullptr) {
            *whole = true;
        }
        FolderAnchor anchor;
        anchor.folder = std::move(top);
        anchor.rest = realPath.substr(1);
        return anchor;
    }
    const std::vector<std::string> parts = componentsOf(realPath);
    const auto prefix = [&](size_t count) { return "/" + joined(parts, 0, count); };
    // folders[i] holds the first i parts; parts[i] is the name looked up in it.
    std::vector<UniqueFd> folders;
    folders.push_back(std::move(top));
    std::optional<size_t> lastReplaceable;  // the deepest folder whose name on the way others could replace
    bool missing = false;
    bool mayNotEnter = false;  // this user may not look into the folder opened last
    for (size_t depth = 0; depth < parts.size(); ++depth) {
        const bool others = writableByOthers(info);
        const bool sticky = (info.st_mode & S_ISVTX) != 0;
        struct stat next {};
        UniqueFd opened;
        bool found = true;
        if (depth + 1 == parts.size()) {
            found = fstatat(folders[depth].get(), parts[depth].c_str(), &next, AT_SYMLINK_NOFOLLOW) == 0;
        } else {
            opened.reset(openat(folders[depth].get(), parts[depth].c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!opened.valid()) {
                if (errno == EACCES) {
                    mayNotEnter = true;
                    if (others) {
                        return fail(prefix(depth) +
                                    " may be written by others and not looked into by this user");
                    }
                    break;
                }
                if (errno == ELOOP || errno == ENOTDIR) {
                    return fail(prefix(depth + 1) +
                                " is no longer a folder: it changed after it was checked");
                }
                if (errno != ENOENT) {
                    return fail("cannot open " + prefix(depth + 1) + ": " + std::strerror(errno));
                }
                found = false;
            } else if (fstat(opened.get(), &next) != 0) {
                return fail("cannot look at " + prefix(depth + 1) + ": " + std::strerror(errno));
            }
        }
        // In a sticky folder, nobody but root may rename or remove what root owns.
        if (others && !(sticky && found && next.st_uid == 0)) {
            lastReplaceable = depth;
        }
        if (depth + 1 == parts.size()) {
            break;  // the entry itself, there or not: the tool takes its name as it is
        }
        if (!found) {
            missing = true;
            break;
        }
        folders.push_back(std::move(opened));
        info = next;
    }
    if (whole != nullptr) {
        *whole = !missing && !mayNotEnter;
    }
    FolderAnchor anchor;
    // The folder a tool may start in: one this user may enter.
    const size_t deepest = folders.size() - (mayNotEnter ? 2 : 1);
    if (missing && lastReplaceable == folders.size() - 1) {
        // The missing folder could be made, as a link, by whoever may write the one above.
        anchor.gone = true;
        return anchor;
    }
    size_t start = lastReplaceable ? *lastReplaceable + 1 : 0;
    if (start > deepest) {
        if (mayNotEnter || *lastReplaceable + 1 < parts.size()) {
            return fail(prefix(start) + " cannot be reached without a folder others may write");
        }
        start = deepest;  // the entry's own name, which the tool acts on as it is
    }
    anchor.folder = std::move(folders[start]);
    anchor.rest = joined(parts, start, parts.size());
    return anchor;
}

}  // namespace

std::optional<FolderAnchor> anchorFor(const std::string& realPath, std::string* why) {
    return walk(realPath, why, nullptr);
}

std::optional<FolderAnchor> anchorForOwnRealPath(const std::string& path) {
    // Folders opened one by one without following a link, none missing: realpath() would
    // give `path` back as it is written (a standardized path holds no "." or "..").
    bool whole = false;
    std::optional<FolderAnchor> anchor = walk(path, nullptr, &whole);
    if (!anchor || !whole || anchor->gone) {
        return std::nullopt;
    }
    return anchor;
}

}  // namespace platform
