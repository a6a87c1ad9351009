// One uninstall job: finds and reads the path list when it is made, then, asked once,
// refuses while the product runs or the list is unusable, or runs the clean-up steps in
// their fixed order and reports a result code (TsResultCode.h). Each step is one function
// here; what it decides for each item is a Decision, noted in the run's record when one is
// given (UninstallRecord.h). The dry run (UninstallPlanner.h) asks the same decisions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/Decision.h"
#include "TsUninstall/FinalizerFolder.h"
#include "TsUninstall/RemovedPaths.h"
#include "TsUninstall/UninstallRecord.h"
#include "TsUninstall/UserHomes.h"
#include "platform/Authorization.h"
#include "platform/Shell.h"

class TsUninstallImp {
public:
    using StringList = std::vector<std::string>;

    TsUninstallImp();  // runs initialize()
    ~TsUninstallImp() = default;
    TsUninstallImp(const TsUninstallImp&) = delete;
    TsUninstallImp& operator=(const TsUninstallImp&) = delete;

    // The job (TsUninstallImp.cpp).
    int32_t UninstallTessarinApp(bool savePreferences, platform::AuthorizationRef* authorization);
    // The product's version; empty when its bundle has no Contents/Info.plist; absent when
    // initialization stopped early or the version could not be read.
    const std::optional<std::string>& bundleVersion() const { return m_bundleVer; }
    void initialize();
    std::optional<std::string> pathListPath() const;
    std::optional<std::string> productDir() const;
    std::optional<std::string> bundleVersionForApp(const std::string& appDirectory) const;
    // The clean-up sequence; 2 at once for a null handle address.
    int32_t UninstallApplicationWithAuthorization(platform::AuthorizationRef* authorization);

    // Listed paths and package receipts, with administrator rights (TsUninstallImpRemoval.cpp).
    // The paths step: every listed path, then, in a run for every user, each user's listed
    // "~" paths in that home.
    void RemovePaths(platform::AuthorizationRef* authorization);
    // What becomes of the standardized listed `path` now. The plan passes what earlier items
    // remove (`removedBefore`); `removeIfEmpty` gives the remove-if-empty folders the path
    // is tested against (the path list's when null).
    Decision CheckComponentForUninstall(const std::string& path, const RemovedPaths* removedBefore = nullptr,
                                        const StringList* removeIfEmpty = nullptr) const;
    // Removes the standardized `path`: 1 removed, 4 the command failed or the path may not be
    // removed; then `refusal` (when given) says why it may not, and nothing was run.
    // `realHome`: the path is in that user's home and must stay inside it where it leads.
    int32_t removePath(const std::string& path, platform::AuthorizationRef* authorization,
                       std::string* refusal = nullptr, const std::string* realHome = nullptr);
    void RemoveReceipts(platform::AuthorizationRef* authorization);
    // 1 forgotten, 4 the command failed; `registered` (when given) is no when the receipt
    // tool says it knows no such package, which then counts as gone already.
    int32_t removeReceipt(const std::string& receipt, platform::AuthorizationRef* authorization,
                          bool* registered = nullptr);

    // User defaults and Dock tile (TsUninstallImpDefaults.cpp). The identifier is empty when
    // the bundle has no Contents/Info.plist, absent when that file cannot be read or names none.
    std::optional<std::string> bundleIdentifierForApp(const std::string& appDirectory) const;
    // The running user's defaults domain, then, in a run for every user, each user's
    // defaults file; the answer is the running user's: whether the store was saved.
    bool removeDefaultsForApp(const std::string& appDirectory);
    // The running user's Dock tile, then, in a run for every user, each user's; the Docks
    // are restarted once, after the last list was written. The answer is the running user's.
    bool RemoveDockIconIfExists();

    // The hand-over to the finalizer (TsUninstallImpSelfRemoval.cpp); 1 or 4.
    int32_t RemoveUnInstaller(platform::AuthorizationRef* authorization);
    // Copies the script from the bundle's resources into this run's finalizer folder.
    bool DeployFinalizerScript(const std::string& scriptName);
    // Lets the finalizer, which runs as the running user, remove the product folder; 1 or 4.
    // Root's needs nothing; anybody else is given the folder's ownership (never a mode for
    // all). Called once the self-removal's checks allowed it.
    int32_t addWritePermissionToUnInstaller(platform::AuthorizationRef* authorization);

    // The job's data, as the plan and the steps in other users' homes read it.
    bool isUsable() const { return m_tessBundleDirectory && m_productDirectory && m_receipts; }
    // Nothing of the product is on the machine: the path list is unusable as the product
    // bundle is gone, but the uninstaller is not damaged.
    bool notInstalled() const { return m_notInstalled; }
    const std::optional<std::string>& tessBundleDirectory() const { return m_tessBundleDirectory; }
    const std::optional<std::string>& productDirectory() const { return m_productDirectory; }
    const StringList& removePaths() const;  // the removal list; empty when unusable
    const StringList& homeRemoveIfEmptyPaths() const { return m_homeRemoveIfEmptyPaths; }
    const StringList& receipts() const;
    bool saveUserPreferences() const { return m_saveUserPreferences; }
    void setSaveUserPreferences(bool save) { m_saveUserPreferences = save; }
    // A run for every user (-allusers, as root): the per-user steps run in each of these
    // homes too, after the running user's own. None by default: the running user's alone.
    const std::optional<UserHomes>& userHomes() const { return m_userHomes; }
    void setUserHomes(std::optional<UserHomes> homes) { m_userHomes = std::move(homes); }
    // Where the job notes each item's decision and what it did; none by default.
    void setRecord(UninstallRecord* record) { m_record = record; }

private:
    // Notes an item in the record, when there is one.
    void recordItem(PlanItemKind kind, std::string item, Decision decision, std::optional<bool> succeeded,
                    std::optional<std::string> user = std::nullopt);
    const std::vector<UserHome>& otherUsers() const;

    std::optional<std::string> m_pathListPath;
    std::optional<std::string> m_finalizerScript;
    bool m_saveUserPreferences = false;
    std::optional<std::string> m_tessBundleDirectory;
    std::optional<std::string> m_productDirectory;
    std::optional<StringList> m_removePaths;
    std::optional<StringList> m_removeIfEmptyPaths;
    std::optional<StringList> m_receipts;
    std::optional<std::string> m_bundleVer;

    StringList m_homeRemoveIfEmptyPaths;  // the "~" ones as written, for every user's home
    bool m_notInstalled = false;          // the bundle is gone and nothing else of the product is left
    FinalizerFolder m_finalizerFolder;    // this run's own, holding the deployed scripts
    UninstallRecord* m_record = nullptr;
    std::optional<UserHomes> m_userHomes;
    std::unique_ptr<platform::shell::StartedProgram> m_dockRestart;  // killall, while it may run
};
