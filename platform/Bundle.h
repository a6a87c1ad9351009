// An application bundle folder ("X.app/Contents/{Info.plist,MacOS,Resources}"): its
// resources, its information dictionary and its localized strings.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/PropertyList.h"
#include "platform/StringsTable.h"

namespace platform {

class Bundle {
public:
    explicit Bundle(std::string bundlePath);

    // The main bundle in force (Services.h): by default the one of the running executable.
    static const Bundle& mainBundle();
    // The bundle whose Contents/MacOS holds the running executable (or the executable's
    // folder when it lies in no bundle).
    static std::shared_ptr<const Bundle> ofRunningExecutable();

    const std::string& bundlePath() const { return m_bundlePath; }
    // Contents/MacOS/<CFBundleExecutable>, or the running executable for the main bundle.
    std::string executablePath() const;

    // Contents/Resources/<name>[.<type>], then <lang>.lproj/ inside it; absent when missing.
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::optional<std::string>& type) const;

    std::optional<PropertyList> objectForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::string> infoString(const std::string& key) const;

    // The value for `key` in <lang>.lproj/<table or Localizable>.strings; when missing,
    // `value` if it is not empty, else the key itself.
    std::string localizedString(const std::string& key, const std::string& value,
                                const std::optional<std::string>& table) const;

    // The language folder in use: the first of LANGUAGE, LC_ALL, LC_MESSAGES, LANG whose
    // language has a <lang>.lproj, else "en".
    std::string language() const;

private:
    std::string resourcesPath() const;
    const StringsIndex& table(const std::string& name) const;

    std::string m_bundlePath;
    std::optional<std::string> m_executableOverride;
    mutable std::optional<std::optional<PropertyList>> m_info;
    mutable std::optional<std::string> m_language;
    mutable std::shared_ptr<std::pair<std::string, StringsIndex>> m_table;
};

}  // namespace platform
