/*
 * Looks up texts by key through TsUninstallUtility, fills their placeholders and converts the
 * result from UTF-8 to QString.
 */
#include "TsUninstall/Localized.h"

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Format.h"

#include <string_view>
#include <vector>

QString localized(const char* key) {
    return QString::fromStdString(TsUninstallUtility::getLocalizedStringforKey(key));
}

QString localizedFormat(const char* key, const std::string& value) {
    return QString::fromStdString(
        platform::format(TsUninstallUtility::getLocalizedStringforKey(key), {value}));
}

QString localizedFormat(const char* key, std::initializer_list<QString> values) {
    std::vector<std::string> texts;
    for (const QString& value : values) {
        texts.push_back(value.toStdString());
    }
    // The views point into texts, so they are made only once it is complete: a growing vector may
    // move its strings and leave earlier views dangling.
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    return QString::fromStdString(platform::format(TsUninstallUtility::getLocalizedStringforKey(key), views));
}
