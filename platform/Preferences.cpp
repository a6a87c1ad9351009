#include "platform/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/FileManager.h"

namespace platform {
namespace {

struct PendingDomain {
    std::optional<PropertyList> values;  // absent: the domain is to be removed
    PlistFormat format = PlistFormat::Binary;
};

// Pending domains by file path, so that a change of home never mixes two users' files.
struct Store {
    std::mutex mutex;
    std::map<std::string, PendingDomain> pending;
};

Store& store() {
    static Store s;
    return s;
}

std::optional<PropertyList> readDomainFile(const std::string& path, PlistFormat* format) {
    std::optional<PropertyList> values = PropertyList::readFile(path, format);
    if (!values || !values->isDictionary()) {
        return std::nullopt;
    }
    return values;
}

bool makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool save(const std::string& path, const PendingDomain& domain) {
    if (!domain.values) {
        // ENOTDIR: a file stands where the folder would be, so no domain file exists.
        return unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
    }
    const std::string preferences = path.substr(0, path.rfind('/'));
    const std::string library = preferences.substr(0, preferences.rfind('/'));
    return makeFolder(library) && makeFolder(preferences) && domain.values->writeFile(path, domain.format);
}

}  // namespace

bool Preferences::isValidDomainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string Preferences::pathForDomain(const std::string& domain) {
    const std::string home = FileManager::homeDirectory();
    if (!isValidDomainName(domain) || home.empty()) {
        return {};
    }
    return (home.back() == '/' ? home : home + "/") + "Library/Preferences/" + domain + ".plist";
}

std::optional<PropertyList> Preferences::copyAppValue(const std::string& key, const std::string& domain) {
    const std::string path = pathForDomain(domain);
    if (path.empty()) {
        return std::nullopt;
    }
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto pending = s.pending.find(path);
    if (pending != s.pending.end()) {
        return valueForKey(pending->second.values, key);
    }
    return valueForKey(readDomainFile(path, nullptr), key);
}

bool Preferences::setAppValue(const std::string& key, const std::optional<PropertyList>& value,
                              const std::string& domain) {
    const std::string path = pathForDomain(domain);
    if (path.empty()) {
        return false;
    }
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto pending = s.pending.find(path);
    if (pending == s.pending.end()) {
        PendingDomain fresh;
        PlistFormat format = PlistFormat::Binary;
        fresh.values = readDomainFile(path, &format);
        fresh.format = fresh.values ? format : PlistFormat::Binary;
        pending = s.pending.emplace(path, std::move(fresh)).first;
    }
    PendingDomain& domainState = pending->second;
    if (!domainState.values) {
        domainState.values = PropertyList::makeDictionary();
    }
    if (value) {
        domainState.values->set(key, *value);
    } else {
        domainState.values->remove(key);
    }
    return true;
}

bool Preferences::appSynchronize(const std::string& domain) {
    const std::string path = pathForDomain(domain);
    if (path.empty()) {
        return false;
    }
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto pending = s.pending.find(path);
    if (pending == s.pending.end()) {
        return true;
    }
    const bool saved = save(path, pending->second);
    s.pending.erase(pending);
    return saved;
}

void Preferences::removePersistentDomain(const std::optional<std::string>& name) {
    const std::string path = name ? pathForDomain(*name) : std::string();
    if (path.empty()) {
        return;
    }
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pending[path] = PendingDomain{};
}

bool Preferences::synchronize() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool allSaved = true;
    for (const auto& [path, domain] : s.pending) {
        allSaved = save(path, domain) && allSaved;
    }
    s.pending.clear();
    return allSaved;
}

}  // namespace platform
