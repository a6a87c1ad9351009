#include "TsUninstall/Localized.h"

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Format.h"

QString localized(const char* key) {
    return QString::fromStdString(TsUninstallUtility::getLocalizedStringforKey(key));
}

QString localizedFormat(const char* key, const std::string& value) {
    return QString::fromStdString(
        platform::format(TsUninstallUtility::getLocalizedStringforKey(key), {value}));
}
