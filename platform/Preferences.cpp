#include "platform/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/FileManager.h"

namespace platform {
namespace {

struct PendingDomain {
    std::optional<PropertyList> values;  // absent: the domain is to be removed
    PlistFormat format = PlistFormat::Binary;
};

// The domain file read last, parsed, with the bytes it was parsed from: a read followed
// by a change of the same domain (the Dock's list: read, then written back without one
// tile) parses the file once, as long as it still holds those bytes.
struct ParsedFile {
    std::string path;
    std::string bytes;
    PropertyList values;
    PlistFormat format = PlistFormat::Binary;
};

// Pending domains by file path, so that a change of home never mixes two users' files.
struct Store {
    std::mutex mutex;
    std::map<std::string, PendingDomain> pending;
    std::optional<ParsedFile> lastRead;
    // The file whose values were last handed out whole, with the bytes and the format they
    // were read from, for the write back that follows.
    struct HandedOut {
        std::string path;
        std::string bytes;
        PlistFormat format = PlistFormat::Binary;
    };
    std::optional<HandedOut> handedOut;
};

Store& store() {
    static Store s;
    return s;
}

// The domain file's dictionary, parsed anew only when its bytes differ from the last
// read; null when the file is missing, unreadable or holds no dictionary. The pointer
// stays valid until the store's next change.
const ParsedFile* readDomainFile(Store& s, const std::string& path) {
    std::optional<std::string> bytes = FileManager::contentsAtPath(path);
    if (!bytes) {
        s.lastRead.reset();
        return nullptr;
    }
    if (s.lastRead && s.lastRead->path == path && s.lastRead->bytes == *bytes) {
        return &*s.lastRead;
    }
    s.lastRead.reset();
    PlistFormat format = PlistFormat::Binary;
    std::optional<PropertyList> values = PropertyList::parse(*bytes, &format);
    if (!values || !values->isDictionary()) {
        return nullptr;
    }
    s.lastRead = ParsedFile{path, std::move(*bytes), std::move(*values), format};
    return &*s.lastRead;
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

std::optional<PropertyList> Preferences::copyDomainValues(const std::string& domain) {
    const std::string path = pathForDomain(domain);
    if (path.empty()) {
        return std::nullopt;
    }
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto pending = s.pending.find(path);
    if (pending != s.pending.end()) {
        return pending->second.values;
    }
    if (readDomainFile(s, path) == nullptr) {
        return std::nullopt;
    }
    s.handedOut = Store::HandedOut{path, std::move(s.lastRead->bytes), s.lastRead->format};
    PropertyList values = std::move(s.lastRead->values);
    s.lastRead.reset();
    return values;
}

bool Preferences::setDomainValues(const std::string& domain, PropertyList&& values,
                                  const std::string& changedKey) {
    const std::string path = pathForDomain(domain);
    if (path.empty() || !values.isDictionary()) {
        return false;
    }
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto pending = s.pending.find(path);
    if (pending != s.pending.end()) {
        pending->second.values = std::move(values);
        return true;
    }
    PendingDomain fresh;
    const std::optional<std::string> now = FileManager::contentsAtPath(path);
    if (s.handedOut && s.handedOut->path == path && now && *now == s.handedOut->bytes) {
        // The file is as it was read: the values handed out are all of it.
        fresh.values = std::move(values);
        fresh.format = s.handedOut->format;
    } else {
        // Another program wrote the file since: its values as they are now, with the one change.
        fresh.values = PropertyList::makeDictionary();
        if (readDomainFile(s, path) != nullptr) {
            fresh.values = std::move(s.lastRead->values);
            fresh.format = s.lastRead->format;
        }
        if (std::optional<PropertyList> changed = values.get(changedKey)) {
            fresh.values->set(changedKey, *changed);
        } else {
            fresh.values->remove(changedKey);
        }
    }
    s.handedOut.reset();
    s.lastRead.reset();
    s.pending.emplace(path, std::move(fresh));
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
    s.lastRead.reset();
    s.handedOut.reset();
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
    s.lastRead.reset();
    s.handedOut.reset();
}

bool Preferences::synchronize() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool allSaved = true;
    for (const auto& [path, domain] : s.pending) {
        allSaved = save(path, domain) && allSaved;
    }
    s.pending.clear();
    s.lastRead.reset();
    s.handedOut.reset();
    return allSaved;
}

}  // namespace platform
