// The uninstall job after an interrupted run: the record of the product bundle that a run
// keeps beside the uninstaller before it removes anything, and whether anything of the
// product is left on the machine once its bundle is gone.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "TsUninstall/TsUninstallImp.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Preferences.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "platform/Spawn.h"

namespace {

constexpr const char* kProductRecordName = ".TsUninstallProduct.plist";
constexpr const char* kReceiptTool = "/usr/sbin/pkgutil";

// Only a record that nobody but root or this user could have written is believed.
bool isTrustworthyFile(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether the receipt tool knows the package; asked without rights, as anybody may.
bool receiptRegistered(const std::string& receipt) {
    pid_t pid = -1;
    const platform::spawn::OutputCapture output;  // what it says is no concern of our streams
    if (platform::spawn::start(kReceiptTool, {kReceiptTool, "--pkg-info", receipt}, std::nullopt, pid,
                               {.outputFd = output.fd(), .errorFd = output.fd()}) !=
        platform::errAuthorizationSuccess) {
        return false;
    }
    const platform::process::DefaultChildSignal defaultChildSignal;
    return platform::process::waitFor(pid).exitedWith(0);
}

}  // namespace

std::string TsUninstallImp::productRecordPath() const {
    return platform::path::appendingComponent(m_productDirectory.value_or(""), kProductRecordName);
}

void TsUninstallImp::keepProductRecord() const {
    // Only an uninstaller in its product folder keeps one: a copy elsewhere writes nothing there.
    if (!m_tessBundleDirectory || !m_productDirectory ||
        !platform::FileManager::fileExists(*m_tessBundleDirectory) || !sitsBesideProductBundle()) {
        return;
    }
    platform::PropertyList record = platform::PropertyList::makeDictionary();
    const std::optional<platform::PropertyList> info = platform::PropertyList::readDictionaryFile(
        platform::path::appendingComponent(*m_tessBundleDirectory, "Contents/Info.plist"));
    for (const char* key : {"CFBundleIdentifier", "CFBundleVersion"}) {
        if (const std::optional<std::string> value =
                platform::stringValue(platform::valueForKey(info, key))) {
            record.set(key, platform::PropertyList::makeString(*value));
        }
    }
    if (!record.writeFile(productRecordPath(), platform::PlistFormat::Xml)) {
        platform::log(
            "No record of the product bundle can be kept at %@; a run after an interruption will not "
            "know its identifier",
            {productRecordPath()});
    }
}

std::optional<std::string> TsUninstallImp::productRecordString(const char* key) const {
    const std::string path = productRecordPath();
    if (!m_productDirectory || !isTrustworthyFile(path)) {
        return std::nullopt;
    }
    return platform::stringValue(
        platform::valueForKey(platform::PropertyList::readDictionaryFile(path), key));
}

bool TsUninstallImp::anythingOfTheProductLeft() const {
    const StringList& ifEmpty = m_removeIfEmptyPaths.value_or(StringList{});
    for (const std::string& path : m_removePaths.value_or(StringList{})) {
        const std::string standardized = platform::path::standardize(path);
        struct stat info {};
        if (lstat(standardized.c_str(), &info) != 0) {
            continue;
        }
        // A folder kept unless empty holds others' files as well: only empty is it the product's.
        if (S_ISDIR(info.st_mode) &&
            std::find(ifEmpty.begin(), ifEmpty.end(), standardized) != ifEmpty.end()) {
            const std::optional<StringList> contents =
                platform::FileManager::contentsOfDirectory(standardized);
            if (contents && !contents->empty()) {
                continue;
            }
        }
        return true;
    }
    const std::optional<std::string> identifier = productRecordString("CFBundleIdentifier");
    if (identifier && platform::Preferences::isValidDomainName(*identifier) &&
        platform::FileManager::fileExists(platform::Preferences::pathForDomain(*identifier))) {
        return true;
    }
    if (decideDockTile().decision.action == PlanAction::Remove) {
        return true;
    }
    for (const std::string& receipt : m_receipts.value_or(StringList{})) {
        if (receiptRegistered(receipt)) {
            return true;
        }
    }
    return false;
}
