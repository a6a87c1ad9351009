// The uninstaller's path list: reads the list file once, checks it, and hands out the
// product bundle directory and the paths and receipts to remove, or says why the list is
// unusable (errorMessage).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"

class TsPathList {
public:
    using StringList = std::vector<std::string>;

    // Always returns an object; the caller tests errorMessage().
    static std::unique_ptr<TsPathList> pathListWithPathListPath(const std::string& pathListPath,
                                                                const std::string& installDirectory);
    TsPathList(const std::string& pathListPath, const std::string& installDirectory);

    const std::optional<std::string>& tessBundleDirectory() const { return m_tessBundleDirectory; }
    void setTessBundleDirectory(std::optional<std::string> value) {
        m_tessBundleDirectory = std::move(value);
    }
    const std::optional<StringList>& removeIfEmptyPaths() const { return m_removeIfEmptyPaths; }
    void setRemoveIfEmptyPaths(std::optional<StringList> value) { m_removeIfEmptyPaths = std::move(value); }
    // The remove-if-empty entries that begin with "~", as written: a run for every user
    // takes them in each user's home.
    const StringList& homeRemoveIfEmptyPaths() const { return m_homeRemoveIfEmptyPaths; }
    const std::optional<StringList>& removePaths() const { return m_removePaths; }
    void setRemovePaths(std::optional<StringList> value) { m_removePaths = std::move(value); }
    const std::optional<StringList>& receipts() const { return m_receipts; }
    void setReceipts(std::optional<StringList> value) { m_receipts = std::move(value); }
    // Nothing exists at the product bundle directory any more (the first path that a run
    // removes): the list is usable all the same; the job decides whether the product is
    // still installed.
    bool tessBundleGone() const { return m_tessBundleGone; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<std::string> value) { m_errorMessage = std::move(value); }
    const std::optional<std::string>& installDirectory() const { return m_installDirectory; }
    void setInstallDirectory(std::optional<std::string> value) { m_installDirectory = std::move(value); }
    const std::optional<platform::PropertyList>& rootNode() const { return m_rootNode; }
    void setRootNode(std::optional<platform::PropertyList> value) { m_rootNode = std::move(value); }

    // The steps of construction.
    std::optional<platform::PropertyList> dataFromPlist(const std::optional<std::string>& path) const;
    std::optional<std::string> tessBundlePath() const;
    bool directoryExistsAtPath(const std::string& path) const;
    platform::PropertyList removeDirsNode() const;
    StringList removeIfEmptyDirectorys();
    StringList expandPaths(const std::optional<StringList>& paths) const;
    StringList removeFilesAndDirectorys();
    // Both read the list where it lies, without copies of its arrays.
    StringList removeFiles(const std::optional<platform::PropertyList::View>& removeList);
    StringList forceRemoveDirs(const std::optional<platform::PropertyList::View>& directories);
    StringList receiptFiles();
    void verifyRemoveIfEmptyPathsAndRemovePathsAndReceipts();

private:
    // The entries of a list value; a value that is not a list counts as missing, and an
    // entry that is not a text makes the list unusable.
    std::optional<StringList> stringList(const std::optional<platform::PropertyList>& value);
    // The same for a value looked at where it lies in the list.
    std::optional<StringList> strings(const std::optional<platform::PropertyList::View>& value);

    std::optional<std::string> m_tessBundleDirectory;
    std::optional<StringList> m_removeIfEmptyPaths;
    StringList m_homeRemoveIfEmptyPaths;
    std::optional<StringList> m_removePaths;
    std::optional<StringList> m_receipts;
    std::optional<std::string> m_errorMessage;
    std::optional<std::string> m_installDirectory;
    std::optional<platform::PropertyList> m_rootNode;
    bool m_hasEntryOfWrongType = false;
    bool m_tessBundleGone = false;
};
