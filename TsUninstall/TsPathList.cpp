/*
 * Turns a property list into the values an uninstall works from, all within the constructor. The
 * root dictionary is stored first, since the later steps look their keys up there; then come the
 * install directory, the bundle directory and the three lists. A failure in an early step sets the
 * error message and leaves the later fields absent, while a fault in the lists themselves shows up
 * in the final check. The lists are read through views, and their texts are copied out into
 * strings.
 */
#include "TsUninstall/TsPathList.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "TsUninstall/RemovalGuard.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/RealPath.h"

namespace {

// REMOVE_LIST holds FILES and DIRECTORIES, and DIRECTORIES holds REMOVE and REMOVE_IF_EMPTY;
// TESS_BUNDLE_DIR and RECEIPT_LIST lie at the root. The names must match those in the list file.
constexpr const char* kTessBundleDirKey = "TESS_BUNDLE_DIR";
constexpr const char* kRemoveListKey = "REMOVE_LIST";
constexpr const char* kFilesKey = "FILES";
constexpr const char* kDirectoriesKey = "DIRECTORIES";
constexpr const char* kRemoveKey = "REMOVE";
constexpr const char* kRemoveIfEmptyKey = "REMOVE_IF_EMPTY";
constexpr const char* kReceiptListKey = "RECEIPT_LIST";

void append(TsPathList::StringList& to, TsPathList::StringList&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

using View = platform::PropertyList::View;

// The dictionary at `key` of `node` (itself a dictionary), looked at where it lies; any
// other type counts as missing.
std::optional<View> dictionaryAt(const std::optional<View>& node, const std::string& key) {
    std::optional<View> value = node ? node->get(key) : std::nullopt;
    if (value && !value->isDictionary()) {
        return std::nullopt;
    }
    return value;
}

// The value at `key` of `node`, looked at where it lies.
std::optional<View> valueAt(const std::optional<View>& node, const std::string& key) {
    return node ? node->get(key) : std::nullopt;
}

// The view refers into `list`, so `list` has to outlive it: the callers pass m_rootNode or a value
// that lives until their call ends.
std::optional<View> viewOf(const std::optional<platform::PropertyList>& list) {
    return list ? std::optional<View>(list->view()) : std::nullopt;
}

// Why `directory` cannot be the product's bundle: a folder that nothing of ours may
// remove, as written or where it leads. The Dock step removes any tile whose location
// holds the bundle's path, and the user-defaults step reads the bundle's Info.plist, so a
// bundle path of "/" or "/Applications" would reach what is not the product's.
std::optional<std::string> bundleRefusal(const std::string& directory) {
    if (std::optional<std::string> why = RemovalGuard::protectionOf(directory)) {
        return why;
    }
    // The text rule alone would pass a link with a harmless name, so the same rule runs again on
    // where it leads: /Applications/Foo.app linking to a protected /Applications is refused here.
    const std::optional<std::string> real = platform::realPathOfExistingPart(directory);
    if (!real) {
        return "it cannot be resolved";
    }
    if (std::optional<std::string> why = RemovalGuard::protectionOf(*real)) {
        return "it leads to " + *real + ", " + *why;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<TsPathList> TsPathList::pathListWithPathListPath(const std::string& pathListPath,
                                                                 const std::string& installDirectory) {
    return std::make_unique<TsPathList>(pathListPath, installDirectory);
}

TsPathList::TsPathList(const std::string& pathListPath, const std::string& installDirectory) {
    setRootNode(dataFromPlist(pathListPath));
    if (!m_rootNode) {
        setErrorMessage(platform::format("Error reading the file: %@", {pathListPath}));
        return;
    }
    setInstallDirectory(installDirectory);
    if (!platform::FileManager::fileExists(installDirectory)) {
        setErrorMessage(platform::format("Can't find the %@", {installDirectory}));
        return;
    }
    setTessBundleDirectory(tessBundlePath());
    if (!m_tessBundleDirectory) {
        setErrorMessage("Can't get the tessBundle directory");
        return;
    }
    // An interrupted run removed the bundle first; the job decides what that means.
    m_tessBundleGone = !directoryExistsAtPath(*m_tessBundleDirectory);
    // removeIfEmptyDirectorys also fills m_homeRemoveIfEmptyPaths, and all three readers may set
    // m_hasEntryOfWrongType, so the verification has to come after them.
    setRemoveIfEmptyPaths(removeIfEmptyDirectorys());
    setRemovePaths(removeFilesAndDirectorys());
    setReceipts(receiptFiles());
    verifyRemoveIfEmptyPathsAndRemovePathsAndReceipts();
}

std::optional<platform::PropertyList> TsPathList::dataFromPlist(
    const std::optional<std::string>& path) const {
    if (!path || !platform::FileManager::fileExists(*path)) {
        platform::log("Can't find the file: %@", {path.value_or("(null)")});
        return std::nullopt;
    }
    return platform::PropertyList::readDictionaryFile(*path);
}

std::optional<std::string> TsPathList::tessBundlePath() const {
    const std::optional<std::string> directory =
        platform::stringValue(platform::valueForKey(m_rootNode, kTessBundleDirKey));
    if (!directory) {
        platform::log("Error reading key %@ from the file", {kTessBundleDirKey});
        return std::nullopt;
    }
    // Only a lookup that answers Missing counts as a bundle already gone. After any other failed
    // lookup the path must still pass as an existing folder, and a plain file in its place is
    // turned down too.
    auto lookup = platform::FileManager::NoEntry::Unknown;
    const bool nothingThere = !platform::FileManager::entryAt(*directory, &lookup) &&
                              lookup == platform::FileManager::NoEntry::Missing;
    if (!nothingThere && !directoryExistsAtPath(*directory)) {
        platform::log("Can't find the product bundle path: %@", {*directory});
        return std::nullopt;
    }
    // Asked for a bundle that is gone as well, since later steps still use its path.
    if (const std::optional<std::string> why = bundleRefusal(*directory)) {
        platform::log("Error:The product bundle path %@ is refused: %@", {*directory, *why});
        return std::nullopt;
    }
    return directory;
}

bool TsPathList::directoryExistsAtPath(const std::string& path) const {
    bool isDirectory = false;
    // fileExists fills isDirectory before the right side of && reads it, so the order of the two
    // matters.
    return platform::FileManager::fileExists(path, isDirectory) && isDirectory;
}

platform::PropertyList TsPathList::removeDirsNode() const {
    // Looked at in place: the remove list holds every listed path, and only its folders
    // are wanted here.
    const std::optional<View> removeList = dictionaryAt(viewOf(m_rootNode), kRemoveListKey);
    // An empty dictionary stands in for a missing one: the caller's get then finds nothing, the
    // list comes out empty and the final check reports it.
    if (!removeList) {
        platform::log("Can't read the key %@ from the part list file", {kRemoveListKey});
        return platform::PropertyList::makeDictionary();
    }
    const std::optional<View> directories = dictionaryAt(removeList, kDirectoriesKey);
    if (!directories) {
        platform::log("Can't read the key %@ from the part list file", {kDirectoriesKey});
        return platform::PropertyList::makeDictionary();
    }
    return directories->copy();
}

TsPathList::StringList TsPathList::removeIfEmptyDirectorys() {
    const std::optional<StringList> listed = stringList(removeDirsNode().get(kRemoveIfEmptyKey));
    // Cleared first, so that a second call does not list the entries twice.
    m_homeRemoveIfEmptyPaths.clear();
    for (const std::string& entry : listed.value_or(StringList{})) {
        // Takes "~" and "~/Library/Foo" but not "~bob/Foo", which names one account's home. The
        // entries kept here also go through expandPaths with the rest.
        if (entry == "~" || entry.starts_with("~/")) {
            m_homeRemoveIfEmptyPaths.push_back(entry);
        }
    }
    return expandPaths(listed);
}

TsPathList::StringList TsPathList::expandPaths(const std::optional<StringList>& paths) const {
    StringList expanded;
    if (!paths) {
        return expanded;
    }
    expanded.reserve(paths->size());
    for (const std::string& entry : *paths) {
        expanded.push_back(platform::path::standardize(entry));
    }
    return expanded;
}

TsPathList::StringList TsPathList::removeFilesAndDirectorys() {
    StringList paths;
    // Read where they lie, without a copy of the remove list or its arrays.
    const std::optional<View> removeList = dictionaryAt(viewOf(m_rootNode), kRemoveListKey);
    if (!removeList) {
        platform::log("Can't read the key %@ from the part list file", {kRemoveListKey});
        return paths;
    }
    // Files come before folders in the result, and the entries stay as written, unlike the
    // remove-if-empty ones, which are standardized.
    append(paths, removeFiles(removeList));
    append(paths, forceRemoveDirs(dictionaryAt(removeList, kDirectoriesKey)));
    return paths;
}

TsPathList::StringList TsPathList::removeFiles(
    const std::optional<platform::PropertyList::View>& removeList) {
    // A missing array yields no entries here without an error: with one path in FILES and no
    // REMOVE, the joined list has one entry and is not empty for the final check.
    return strings(valueAt(removeList, kFilesKey)).value_or(StringList{});
}

TsPathList::StringList TsPathList::forceRemoveDirs(
    const std::optional<platform::PropertyList::View>& directories) {
    return strings(valueAt(directories, kRemoveKey)).value_or(StringList{});
}

TsPathList::StringList TsPathList::receiptFiles() {
    return strings(valueAt(viewOf(m_rootNode), kReceiptListKey)).value_or(StringList{});
}

void TsPathList::verifyRemoveIfEmptyPathsAndRemovePathsAndReceipts() {
    const auto empty = [](const std::optional<StringList>& list) { return !list || list->empty(); };
    // One fault is enough: an empty RECEIPT_LIST makes the list unusable even when both path lists
    // are filled.
    if (empty(m_removeIfEmptyPaths) || empty(m_removePaths) || empty(m_receipts) || m_hasEntryOfWrongType) {
        setErrorMessage("Can't get the removeIfEmpty,removePath or receipt list");
    }
}

std::optional<TsPathList::StringList> TsPathList::stringList(
    const std::optional<platform::PropertyList>& value) {
    return strings(viewOf(value));
}

std::optional<TsPathList::StringList> TsPathList::strings(
    const std::optional<platform::PropertyList::View>& value) {
    if (!value || !value->isArray()) {
        return std::nullopt;
    }
    StringList entries;
    const size_t count = value->size();
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::optional<View> entry = value->at(i);
        const std::optional<std::string_view> text = entry ? entry->stringValue() : std::nullopt;
        if (!text) {
            // Noted and passed over, so ["/a", 5, "/b"] still gives two entries, but the flag is
            // not reset and the final check turns the whole list down.
            m_hasEntryOfWrongType = true;
            continue;
        }
        // Copied, because the text is a view into the list's own storage.
        entries.emplace_back(*text);
    }
    return entries;
}
