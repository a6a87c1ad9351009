#include "TsUninstall/RemovalGuard.h"

#include <pwd.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"

namespace removalguard {
namespace {

using Components = std::vector<std::string>;

// The comparisons ignore ASCII case: the product's home platform treats names so, and a
// stricter match could only let a protected folder through.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

Components componentsOf(const std::string& standardized) {
    Components parts;
    size_t start = 1;
    while (start < standardized.size()) {
        const size_t slash = standardized.find('/', start);
        const size_t end = slash == std::string::npos ? standardized.size() : slash;
        if (end > start) {
            parts.push_back(lowered(std::string_view(standardized).substr(start, end - start)));
        }
        start = end + 1;
    }
    return parts;
}

bool startsWith(const Components& path, const Components& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Trees that belong to the system, with all they contain.
constexpr std::array<std::string_view, 14> kSystemTrees = {"system", "bin",   "sbin",   "usr",    "etc",
                                                           "dev",    "proc",  "sys",    "boot",   "lib",
                                                           "lib32",  "lib64", "libx32", "private"};

// The standard folders directly inside a library folder (/Library, ~/Library).
constexpr std::array<std::string_view, 48> kLibraryFolders = {"application support",
                                                              "application scripts",
                                                              "audio",
                                                              "caches",
                                                              "colorpickers",
                                                              "colorsync",
                                                              "components",
                                                              "containers",
                                                              "contextual menu items",
                                                              "cookies",
                                                              "desktop pictures",
                                                              "developer",
                                                              "dictionaries",
                                                              "documentation",
                                                              "extensions",
                                                              "favorites",
                                                              "filesystems",
                                                              "fonts",
                                                              "frameworks",
                                                              "graphics",
                                                              "group containers",
                                                              "httpstorages",
                                                              "image capture",
                                                              "input methods",
                                                              "internet plug-ins",
                                                              "java",
                                                              "keyboard layouts",
                                                              "keychains",
                                                              "launchagents",
                                                              "launchdaemons",
                                                              "logs",
                                                              "mail",
                                                              "managed preferences",
                                                              "modem scripts",
                                                              "pdf services",
                                                              "preferencepanes",
                                                              "preferences",
                                                              "printers",
                                                              "quicklook",
                                                              "receipts",
                                                              "saved application state",
                                                              "screen savers",
                                                              "scripts",
                                                              "security",
                                                              "services",
                                                              "sounds",
                                                              "spotlight",
                                                              "startupitems"};

bool isLibraryFolder(const std::string& name) {
    return std::find(kLibraryFolders.begin(), kLibraryFolders.end(), name) != kLibraryFolders.end();
}

// Every home folder known: the running user's and each one in the password database.
std::vector<Components> knownHomes() {
    std::vector<std::string> homes{platform::FileManager::homeDirectory()};
    static std::mutex passwdMutex;  // getpwent walks one process-wide cursor
    {
        std::lock_guard<std::mutex> lock(passwdMutex);
        setpwent();
        while (const passwd* entry = getpwent()) {
            if (entry->pw_dir != nullptr) {
                homes.emplace_back(entry->pw_dir);
            }
        }
        endpwent();
    }
    std::vector<Components> out;
    for (const std::string& home : homes) {
        if (platform::path::isAbsolute(home)) {
            out.push_back(componentsOf(platform::path::standardize(home)));
        }
    }
    return out;
}

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// The real path of `folder`: the longest part of it that exists, resolved, joined with
// the rest as written.
std::optional<std::string> realFolder(const std::string& folder) {
    std::string existing = folder;
    std::vector<std::string> rest;
    for (;;) {
        errno = 0;
        if (const std::optional<std::string> resolved = realPath(existing)) {
            std::string out = *resolved;
            for (auto part = rest.rbegin(); part != rest.rend(); ++part) {
                out = platform::path::appendingComponent(out, *part);
            }
            return out;
        }
        if ((errno != ENOENT && errno != ENOTDIR) || existing == "/") {
            return std::nullopt;
        }
        rest.push_back(platform::path::lastComponent(existing));
        existing = platform::path::deletingLastComponent(existing);
    }
}

bool refuse(const std::string& path, const std::string& reason) {
    platform::log("Error:Refused to remove or change %s: %s", {path, reason});
    return false;
}

bool check(const std::string& path, bool resolveLastName) {
    const std::string standardized = platform::path::standardize(path);
    if (!platform::path::isAbsolute(standardized)) {
        return refuse(path, "not an absolute path");
    }
    if (const std::optional<std::string> why = protectionOf(standardized)) {
        return refuse(path, *why);
    }
    const std::optional<std::string> real = realPathOfEntry(standardized);
    if (!real) {
        return refuse(path, "its folder cannot be resolved");
    }
    if (const std::optional<std::string> why = protectionOf(*real)) {
        return refuse(path, "it leads to " + *real + ", " + *why);
    }
    if (resolveLastName) {
        const std::optional<std::string> full = realFolder(standardized);
        if (!full) {
            return refuse(path, "it cannot be resolved");
        }
        if (const std::optional<std::string> why = protectionOf(*full)) {
            return refuse(path, "it leads to " + *full + ", " + *why);
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> protectionOf(const std::string& path) {
    const Components parts = componentsOf(platform::path::standardize(path));
    if (parts.empty()) {
        return "the root folder";
    }
    if (parts.size() == 1) {
        return "a top-level folder";
    }
    if (parts[0] == "usr" && parts[1] == "local") {
        if (parts.size() == 2) {
            return "a system folder";
        }
    } else if (std::find(kSystemTrees.begin(), kSystemTrees.end(), parts[0]) != kSystemTrees.end()) {
        return "inside a system folder";
    }
    if (parts.size() == 2 && parts[0] == "library" && isLibraryFolder(parts[1])) {
        return "a standard library folder";
    }
    if (parts.size() == 2 && (parts[0] == "users" || parts[0] == "home")) {
        return "a home folder";
    }
    for (const Components& home : knownHomes()) {
        if (startsWith(home, parts)) {
            return home.size() == parts.size() ? "a home folder" : "a folder that holds a home folder";
        }
        if (startsWith(parts, home) && parts.size() > home.size() && parts[home.size()] == "library") {
            if (parts.size() == home.size() + 1) {
                return "a home's library folder";
            }
            if (parts.size() == home.size() + 2 && isLibraryFolder(parts.back())) {
                return "a standard library folder";
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> realPathOfEntry(const std::string& path) {
    const std::string standardized = platform::path::standardize(path);
    if (standardized == "/") {
        return standardized;
    }
    const std::optional<std::string> folder = realFolder(platform::path::deletingLastComponent(standardized));
    if (!folder) {
        return std::nullopt;
    }
    return platform::path::appendingComponent(*folder, platform::path::lastComponent(standardized));
}

bool mayRemove(const std::string& path) {
    return check(path, false);
}

bool mayChangePermissions(const std::string& path) {
    return check(path, true);
}

}  // namespace removalguard
