/*
 * Keeps two texts of the product bundle in a property list beside it and reads them back once the
 * bundle is gone. keep has to run while the bundle's Info.plist still exists, because it copies
 * from there. bundleInfoString prefers the bundle itself and turns to the record only when the
 * whole application folder is missing.
 */
#include "TsUninstall/ProductRecord.h"

#include <unistd.h>

#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"

namespace {

constexpr const char* kRecordName = ".TsUninstallProduct.plist";

bool isTrustworthyFile(const std::string& path) {
    const std::optional<platform::EntryInfo> entry = platform::FileManager::entryAt(path);
    // Group and others must have no write permission: mode 0644 & 022 is 0 and passes, while 0664
    // & 022 is 020 and fails.
    return entry && entry->isRegularFile && (entry->owner == 0 || entry->owner == geteuid()) &&
           (entry->mode & 022) == 0;
}

}  // namespace

ProductRecord::ProductRecord(std::optional<std::string> productDirectory) {
    if (productDirectory) {
        m_path = platform::path::appendingComponent(*productDirectory, kRecordName);
    }
}

void ProductRecord::keep(const std::string& productBundle) const {
    if (!m_path) {
        return;
    }
    platform::PropertyList record = platform::PropertyList::makeDictionary();
    const std::optional<platform::PropertyList> info = platform::PropertyList::readDictionaryFile(
        platform::path::appendingComponent(productBundle, "Contents/Info.plist"));
    // A key without a text is left out of the record, so a later lookup of it is absent rather
    // than empty.
    for (const char* key : {"CFBundleIdentifier", "CFBundleVersion"}) {
        if (const std::optional<std::string> value =
                platform::stringValue(platform::valueForKey(info, key))) {
            record.set(key, platform::PropertyList::makeString(*value));
        }
    }
    // A failed write is only logged: the caller gets no result and carries on.
    if (!record.writeFile(*m_path, platform::PlistFormat::Xml)) {
        platform::log(
            "No record of the product bundle can be kept at %@; a run after an interruption will not "
            "know its identifier",
            {*m_path});
    }
}

std::optional<std::string> ProductRecord::string(const char* key) const {
    // The owner and mode are checked at each lookup, before the contents are read.
    if (!m_path || !isTrustworthyFile(*m_path)) {
        return std::nullopt;
    }
    return platform::stringValue(
        platform::valueForKey(platform::PropertyList::readDictionaryFile(*m_path), key));
}

std::optional<std::string> ProductRecord::bundleInfoString(const std::string& appDirectory,
                                                           const char* key) const {
    const std::string infoPath = platform::path::appendingComponent(appDirectory, "Contents/Info.plist");
    platform::log("%@", {infoPath});
    if (!platform::FileManager::fileExists(infoPath)) {
        // A folder that is still there but lacks its Info.plist gets the empty text below, without
        // a look at the record. So does a missing folder when the record has no such key, as with
        // "CFBundleName", which keep does not store.
        if (!platform::FileManager::fileExists(appDirectory)) {
            if (std::optional<std::string> recorded = string(key)) {
                return recorded;
            }
        }
        return std::string();
    }
    return platform::stringValue(
        platform::valueForKey(platform::PropertyList::readDictionaryFile(infoPath), key));
}
