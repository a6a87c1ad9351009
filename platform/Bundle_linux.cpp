#include "platform/Bundle.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/Services.h"

namespace platform {
namespace {

std::string runningExecutable() {
    char buffer[4096];  // on the stack: only what the kernel writes is touched
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// X.app/Contents/MacOS/exe gives X.app; any other executable gives its own folder.
std::string bundleOfExecutable(const std::string& executable) {
    const std::string macos = path::deletingLastComponent(executable);
    const std::string contents = path::deletingLastComponent(macos);
    if (path::lastComponent(macos) == "MacOS" && path::lastComponent(contents) == "Contents") {
        return path::deletingLastComponent(contents);
    }
    return macos;
}

// "de_DE.UTF-8" and "de:en" both give "de".
std::string languageCode(const std::string& value) {
    // Without a separator the search gives npos and substr returns the whole value, so "fr" stays
    // "fr".
    const size_t end = value.find_first_of("_.@:");
    return value.substr(0, end);
}

}  // namespace

Bundle::Bundle(std::string bundlePath) : m_bundlePath(std::move(bundlePath)) {}

const Bundle& Bundle::mainBundle() {
    // Kept alive by whoever installed it, or by the real services.
    return *services()->mainBundle;
}

std::shared_ptr<const Bundle> Bundle::ofRunningExecutable() {
    const std::string executable = runningExecutable();
    auto bundle = std::make_shared<Bundle>(bundleOfExecutable(executable));
    // Keeps the real path, so that executablePath does not have to consult Info.plist for this
    // bundle.
    bundle->m_executableOverride = executable;
    return bundle;
}

std::string Bundle::executablePath() const {
    if (m_executableOverride) {
        return *m_executableOverride;
    }
    const std::string name = infoString("CFBundleExecutable").value_or(path::lastComponent(m_bundlePath));
    return path::appendingComponent(path::appendingComponent(m_bundlePath, "Contents/MacOS"), name);
}

std::string Bundle::resourcesPath() const {
    return path::appendingComponent(m_bundlePath, "Contents/Resources");
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::optional<std::string>& type) const {
    if (name.empty()) {
        return std::nullopt;
    }
    // "logo" with type "png" gives "logo.png"; an absent or empty type leaves the name as it is.
    const std::string file = type && !type->empty() ? name + "." + *type : name;
    const std::string resources = resourcesPath();
    // The order decides: a file directly in Resources wins over one of the same name in the
    // language folder.
    for (const std::string& folder :
         {resources, path::appendingComponent(resources, language() + ".lproj")}) {
        const std::string candidate = path::appendingComponent(folder, file);
        if (FileManager::fileExists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<PropertyList> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    // The outer optional tells whether the file was tried, the inner one whether it could be read.
    // A failed read is thus remembered and not repeated.
    if (!m_info) {
        m_info =
            PropertyList::readDictionaryFile(path::appendingComponent(m_bundlePath, "Contents/Info.plist"));
    }
    if (!*m_info) {
        return std::nullopt;
    }
    return (*m_info)->get(key);
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
    return stringValue(objectForInfoDictionaryKey(key));
}

// Worked out once per object; later changes to the environment have no effect. With
// LANG=de_DE.UTF-8 as the only variable set, the result is "de" if de.lproj is a folder, else
// "en".
std::string Bundle::language() const {
    if (m_language) {
        return *m_language;
    }
    std::string chosen = "en";
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        const std::string code = languageCode(value);
        bool isDirectory = false;
        // "C" and "POSIX" name no language; "C.UTF-8" is caught too, since languageCode has cut it
        // to "C".
        if (!code.empty() && code != "C" && code != "POSIX" &&
            FileManager::fileExists(path::appendingComponent(resourcesPath(), code + ".lproj"),
                                    isDirectory) &&
            isDirectory) {
            chosen = code;
        }
        break;  // the first variable that is set decides, as for gettext
    }
    m_language = chosen;
    return chosen;
}

// The table is read once and kept as its text; a lookup makes the string of the one value
// it finds, not of every entry.
const StringsIndex& Bundle::table(const std::string& name) const {
    if (!m_table || m_table->first != name) {
        const std::string file = path::appendingComponent(
            path::appendingComponent(resourcesPath(), language() + ".lproj"), name + ".strings");
        m_table = std::make_shared<std::pair<std::string, StringsIndex>>(
            name, StringsIndex::read(file).value_or(StringsIndex{}));
    }
    return m_table->second;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::optional<std::string>& tableName) const {
    if (std::optional<std::string> found = table(tableName.value_or("Localizable")).find(key)) {
        return std::move(*found);
    }
    return value.empty() ? key : value;
}

}  // namespace platform
