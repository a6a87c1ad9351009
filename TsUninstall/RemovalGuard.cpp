#include "TsUninstall/RemovalGuard.h"

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "TsUninstall/UserHomes.h"
#include "platform/ArgumentVector.h"
#include "platform/FileDescriptor.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/ProtectedFolders.h"
#include "platform/RealPath.h"
#include "platform/Spawn.h"
#include "platform/UserAccounts.h"

namespace {

using Components = std::vector<std::string>;
using platform::protectedfolders::loweredComponents;

// Resolves paths with root rights; -m: names that do not exist yet are kept as written,
// -z: each answer ends with a NUL, so that no name can pass for two.
constexpr const char* kResolveTool = "/usr/bin/realpath";
// More than any number of real paths asked for at once: a longer answer is no answer.
constexpr size_t kMaxResolveOutput = 8 * PATH_MAX;

// A path's lowered names joined with "/", as the home index keys it.
std::string keyOf(const Components& parts, size_t count) {
    std::string key;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        key += '/';
        key += parts[i];
    }
    return key;
}

// The machine's homes, indexed so that each check looks up the path's own leading parts
// instead of going through every home: a long password database costs each path nothing.
struct HomeIndex {
    std::unordered_set<std::string> homes;
    std::unordered_set<std::string> holders;  // every folder above a home
};

// The user's home (as FileManager takes it) and each one in the password database. A home
// of "/" would hold everything and counts for none.
HomeIndex readHomes() {
    std::vector<std::string> homes{platform::FileManager::homeDirectory()};
    for (const platform::UserAccount& account : platform::readUserAccounts()) {
        homes.push_back(account.home);
    }
    HomeIndex out;
    for (const std::string& home : homes) {
        if (platform::path::isAbsolute(home)) {
            const std::string standardized = platform::path::standardize(home);
            if (standardized != "/") {
                const Components parts = loweredComponents(standardized);
                out.homes.insert(keyOf(parts, parts.size()));
                for (size_t count = 0; count < parts.size(); ++count) {
                    out.holders.insert(keyOf(parts, count));
                }
            }
        }
    }
    return out;
}

// The homes are worked out once for each value of HOME: each listed path is checked at
// least twice, and the password database may be long (or remote).
std::shared_ptr<const HomeIndex> knownHomes() {
    static std::mutex mutex;
    static std::optional<std::string> homeVariable;
    static std::shared_ptr<const HomeIndex> homes;
    const char* home = std::getenv("HOME");
    const std::optional<std::string> current =
        home != nullptr ? std::optional<std::string>(home) : std::nullopt;
    std::lock_guard<std::mutex> lock(mutex);
    if (!homes || homeVariable != current) {
        homes = std::make_shared<const HomeIndex>(readHomes());
        homeVariable = current;
    }
    return homes;
}

// Why `parts` (keyed `whole`) is a home, holds one, or is a home's Library or one of its
// standard folders.
std::optional<std::string> homeProtectionOf(const Components& parts, const std::string& whole,
                                            const HomeIndex& index) {
    if (index.homes.empty() && index.holders.empty()) {
        return std::nullopt;
    }
    if (index.homes.contains(whole)) {
        return "a home folder";
    }
    if (index.holders.contains(whole)) {
        return "a folder that holds a home folder";
    }
    // A home's Library is the path itself or the folder above it.
    for (size_t libraryAt = parts.size() >= 2 ? parts.size() - 2 : 0; libraryAt < parts.size(); ++libraryAt) {
        if (libraryAt == 0 || parts[libraryAt] != "library" ||
            !index.homes.contains(keyOf(parts, libraryAt))) {
            continue;
        }
        if (libraryAt + 1 == parts.size()) {
            return "a home's library folder";
        }
        if (platform::protectedfolders::isLibraryFolderName(parts.back())) {
            return "a standard library folder";
        }
    }
    return std::nullopt;
}

// A folder's real path, or none; `denied` when a folder on the way may not be looked into
// by this user, so that root might still resolve it.
struct Resolution {
    std::optional<std::string> path;
    bool denied = false;
};

Resolution realFolder(const std::string& folder) {
    Resolution resolution;
    resolution.path = platform::realPathOfExistingPart(folder, &resolution.denied);
    return resolution;
}

// The real paths of `folders`, resolved with the administrator's rights in one call of the
// resolve tool; absent unless it ran, succeeded and answered one absolute path for each.
std::optional<std::vector<std::string>> resolveWithRights(platform::AuthorizationRef authorization,
                                                          const std::vector<std::string>& folders) {
    std::vector<std::string> words{"-m", "-z", "--"};
    words.insert(words.end(), folders.begin(), folders.end());
    const platform::ArgumentVector argv(std::move(words));
    for (const std::string& folder : folders) {
        platform::log("Resolving %@ with administrator rights: the user may not look into it", {folder});
    }

    const platform::spawn::OutputCapture capture(platform::spawn::OutputCapture::Writers::OneToolWaitedFor);
    int waitStatus = -1;
    const platform::OSStatus status = platform::AuthorizationRunWithPrivileges(
        authorization, kResolveTool, platform::kAuthorizationFlagDefaults, argv.data(), &waitStatus, -1,
        capture.fd());
    const std::optional<std::string> output = capture.bytes(kMaxResolveOutput);
    if (status != platform::errAuthorizationSuccess ||
        !platform::process::ExitStatus::fromWaitStatus(waitStatus).exitedWith(0) || !output) {
        return std::nullopt;
    }
    std::vector<std::string> answers;
    size_t start = 0;
    while (start < output->size()) {
        const size_t end = output->find('\0', start);
        if (end == std::string::npos) {
            return std::nullopt;  // cut short
        }
        answers.push_back(output->substr(start, end - start));
        start = end + 1;
    }
    if (answers.size() != folders.size() ||
        !std::all_of(answers.begin(), answers.end(), [](const std::string& answer) {
            return platform::path::isAbsolute(answer) && platform::path::standardize(answer) == answer;
        })) {
        return std::nullopt;
    }
    return answers;
}

// The real paths of `folders`. Those that the user may not look into are resolved with
// the administrator's rights, all in one call, when an authorization is given.
std::vector<std::optional<std::string>> realFolders(const std::vector<std::string>& folders,
                                                    platform::AuthorizationRef* authorization) {
    std::vector<std::optional<std::string>> out;
    std::vector<size_t> deniedAt;
    std::vector<std::string> denied;
    for (const std::string& folder : folders) {
        Resolution resolution = realFolder(folder);
        if (resolution.denied) {
            deniedAt.push_back(out.size());
            denied.push_back(folder);
        }
        out.push_back(std::move(resolution.path));
    }
    if (denied.empty() || authorization == nullptr) {
        return out;
    }
    const std::optional<std::vector<std::string>> resolved = resolveWithRights(*authorization, denied);
    if (!resolved) {
        for (const std::string& folder : denied) {
            platform::log("Error:Cannot resolve %@ with administrator rights", {folder});
        }
        return out;
    }
    for (size_t i = 0; i < deniedAt.size(); ++i) {
        out[deniedAt[i]] = (*resolved)[i];
    }
    return out;
}

std::optional<std::string> entryIn(const std::optional<std::string>& realFolder,
                                   const std::string& standardized) {
    if (!realFolder) {
        return std::nullopt;
    }
    return platform::path::appendingComponent(*realFolder, platform::path::lastComponent(standardized));
}

std::optional<std::string> protectionOfStandardized(const std::string& standardized) {
    if (!platform::path::isAbsolute(standardized)) {
        return "not an absolute path";
    }
    // Split and lowered once for every rule.
    const Components parts = loweredComponents(standardized);
    if (std::optional<std::string> why = platform::protectedfolders::systemProtectionOf(parts)) {
        return why;
    }
    if (std::optional<std::string> why = platform::protectedfolders::homePlaceOf(parts)) {
        return why;
    }
    const std::string whole = keyOf(parts, parts.size());
    // The machine's homes, then those that only the table's homes rows place on this path:
    // a home that no account names yet still holds a Library of its own.
    if (std::optional<std::string> why = homeProtectionOf(parts, whole, *knownHomes())) {
        return why;
    }
    HomeIndex above;
    for (const Components& home : platform::protectedfolders::homesAbove(parts)) {
        above.homes.insert(keyOf(home, home.size()));
    }
    return homeProtectionOf(parts, whole, above);
}

// Why the standardized `standardized` may not be removed (or made writable, with
// `resolveLastName`), or absent. With `anchor`, a removal first tries the one opening that
// both resolves and anchors the path (anchorForOwnRealPath).
std::optional<std::string> refusal(const std::string& standardized, bool resolveLastName,
                                   platform::AuthorizationRef* authorization, std::string* realEntry,
                                   std::optional<platform::FolderAnchor>* anchor = nullptr) {
    if (std::optional<std::string> why = protectionOfStandardized(standardized)) {
        return why;
    }
    if (anchor != nullptr && !resolveLastName) {
        // Its own real path: where it leads is what was just checked.
        *anchor = platform::anchorForOwnRealPath(standardized);
        if (*anchor) {
            if (realEntry != nullptr) {
                *realEntry = standardized;
            }
            return std::nullopt;
        }
    }
    // Where rm acts: the folder that holds the entry, resolved; a permission change also
    // follows the entry itself.
    std::vector<std::string> folders{platform::path::deletingLastComponent(standardized)};
    if (resolveLastName) {
        folders.push_back(standardized);
    }
    const std::vector<std::optional<std::string>> real = realFolders(folders, authorization);
    const std::optional<std::string> entry = entryIn(real[0], standardized);
    if (!entry) {
        return "its folder cannot be resolved";
    }
    if (const std::optional<std::string> why = protectionOfStandardized(*entry)) {
        return std::string("it leads to ") + *entry + ", " + *why;
    }
    if (resolveLastName) {
        if (!real[1]) {
            return "it cannot be resolved";
        }
        if (const std::optional<std::string> why = protectionOfStandardized(*real[1])) {
            return std::string("it leads to ") + *real[1] + ", " + *why;
        }
    }
    if (realEntry != nullptr) {
        *realEntry = *entry;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> RemovalGuard::protectionOf(const std::string& path) {
    return protectionOfStandardized(platform::path::standardize(path));
}

std::optional<std::string> RemovalGuard::refusalOf(const std::string& path, bool permissionChange,
                                                   platform::AuthorizationRef* authorization,
                                                   std::string* realEntry) {
    return refusal(path, permissionChange, authorization, realEntry);
}

std::optional<std::string> RemovalGuard::refusalToRemove(const std::string& path, const std::string* realHome,
                                                         platform::AuthorizationRef* authorization,
                                                         std::string* realEntry,
                                                         std::optional<platform::FolderAnchor>* anchor) {
    std::string entry;
    std::optional<std::string> why = refusal(path, false, authorization, &entry, anchor);
    if (!why && realHome != nullptr) {
        why = outsideHomeRefusal(entry, *realHome);
    }
    if (why && anchor != nullptr) {
        anchor->reset();
    }
    if (!why && realEntry != nullptr) {
        *realEntry = std::move(entry);
    }
    return why;
}

bool RemovalGuard::logRefusal(const std::string& path, const std::optional<std::string>& reason) {
    if (!reason) {
        return true;
    }
    platform::log("Error:Refused to remove or change %@: %@", {path, *reason});
    return false;
}
