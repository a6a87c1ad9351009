// One uninstall job: finds and reads the path list when it is made, then, asked once,
// refuses while the product runs or the list is unusable, or runs the clean-up steps in
// their fixed order and reports a result code (TsResultCode.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TsUninstall/UninstallPlan.h"
#include "TsUninstall/UserHomes.h"
#include "platform/Authorization.h"
#include "platform/FolderAnchor.h"
#include "platform/PropertyList.h"

class TsUninstallImp {
public:
    using StringList = std::vector<std::string>;

    TsUninstallImp();  // runs initialize()
    ~TsUninstallImp() = default;
    TsUninstallImp(const TsUninstallImp&) = delete;
    TsUninstallImp& operator=(const TsUninstallImp&) = delete;

    int32_t UninstallTessarinApp(bool savePreferences, platform::AuthorizationRef* authorization);
    // The product's version; empty when its bundle has no Contents/Info.plist; absent when
    // initialization stopped early or the version could not be read.
    const std::optional<std::string>& bundleVersion() const { return m_bundleVer; }

    // Nothing of the product is on the machine: the path list is unusable as the product
    // bundle is gone, but the uninstaller is not damaged.
    bool notInstalled() const { return m_notInstalled; }
    // Where the job notes each item's decision and what it did; none by default.
    void setRecord(UninstallRecord* record) { m_record = record; }
    // A run for every user (-allusers, as root): the per-user steps (the listed "~" paths,
    // the defaults domain file, the Dock tile) run in each of these homes too, after the
    // running user's own. None by default: the running user's alone.
    void setUserHomes(std::optional<UserHomes> homes) { m_userHomes = std::move(homes); }
    // The dry run: what UninstallTessarinApp(savePreferences, ...) would do, item by item in
    // its order, through the same decisions, changing nothing and asking for no rights. The
    // result code is set only for a run that would be refused (3 or 5).
    UninstallRecord plan(bool savePreferences);
    // Notes a run that ends before its steps with `resultCode`: every item of the plan,
    // refused for `reason`.
    void recordRefusal(int32_t resultCode, const std::string& reason);

    // The decisions that the plan and the run share. Paths in `gone` (and below them) count
    // as removed already: the plan's stand-in for the removals the run has made by then.
    using GoneSet = std::set<std::string>;
    // Whether `path` or a folder above it is among `gone`.
    static bool isGone(const std::string& path, const GoneSet* gone);
    // `removeIfEmpty`: the remove-if-empty folders the path is tested against; the path
    // list's when null.
    Decision decideComponent(const std::string& path, const GoneSet* gone,
                             const StringList* removeIfEmpty = nullptr) const;
    static Decision decideDefaults(const std::optional<std::string>& identifier);
    struct DockDecision {
        Decision decision;
        std::optional<platform::PropertyList> apps;  // the Dock's list, when a tile is to go
        std::vector<size_t> tiles;                   // the places to take out, last first
    };
    DockDecision decideDockTile() const;
    // The same decision on a Dock list read from anywhere (absent: there is none).
    DockDecision decideTilesIn(std::optional<platform::PropertyList> apps) const;
    // The checks before the product folder is made writable, and those before the hand-over.
    Decision decidePermissionChange() const;
    Decision decideHandOver(std::optional<std::string>* productBundle) const;

    // Initialization.
    void initialize();
    std::optional<std::string> pathListPath() const;
    std::optional<std::string> productDir() const;
    std::optional<std::string> bundleVersionForApp(const std::string& appDirectory) const;

    // The clean-up sequence; 2 at once for a null handle address.
    int32_t UninstallApplicationWithAuthorization(platform::AuthorizationRef* authorization);

    // User defaults and Dock tile. The identifier is empty when the bundle has no
    // Contents/Info.plist, absent when that file cannot be read or names none.
    std::optional<std::string> bundleIdentifierForApp(const std::string& appDirectory) const;
    bool removeDefaultsForApp(const std::string& appDirectory);
    bool RemoveDockIconIfExists();
    // Listed paths and package receipts, with administrator rights.
    void RemovePaths(platform::AuthorizationRef* authorization);
    // Yes when the listed path is to be removed now (it sees every earlier removal).
    bool CheckComponentForUninstall(const std::string& path) const;
    // 1 removed, 4 the command failed or the path may not be removed.
    int32_t removePath(const std::string& path, platform::AuthorizationRef* authorization);
    void RemoveReceipts(platform::AuthorizationRef* authorization);
    // 1 forgotten, 4 the command failed.
    int32_t removeReceipt(const std::string& receipt, platform::AuthorizationRef* authorization);
    // As removeReceipt; `registered` (when given) is no when the receipt tool says it knows
    // no such package, which then counts as gone already.
    int32_t forgetReceipt(const std::string& receipt, platform::AuthorizationRef* authorization,
                          bool* registered);
    // The hand-over to the finalizer; 1 or 4.
    int32_t RemoveUnInstaller(platform::AuthorizationRef* authorization);
    // Lets the finalizer, which runs as the running user, remove the product folder; 1 or 4.
    // Root's needs nothing; anybody else is given the folder's ownership (never a mode for
    // all). Only the folder that holds the product bundle (TESS_BUNDLE_DIR) is touched: an
    // uninstaller copied anywhere else changes nothing.
    int32_t addWritePermissionToUnInstaller(platform::AuthorizationRef* authorization);
    // Copies the script from the bundle's resources into this run's finalizer folder.
    bool DeployFinalizerScript(const std::string& scriptName);

private:
    // A text of the application's Contents/Info.plist (whose path is logged): empty when
    // the file does not exist, absent when it cannot be read or has no such text. For a
    // bundle that is gone, the text that the product record keeps.
    std::optional<std::string> infoStringForApp(const std::string& appDirectory, const char* key) const;
    // After an interrupted run: the record of the product bundle's identifier and version
    // that a run keeps in the product folder before it removes anything, and whether
    // anything of the product is left once the bundle is gone.
    std::string productRecordPath() const;
    void keepProductRecord() const;
    std::optional<std::string> productRecordString(const char* key) const;
    bool anythingOfTheProductLeft() const;
    // The real path of the product bundle when the folder that holds the uninstaller's
    // bundle is the one that holds the product bundle; else absent, with an Error line.
    std::optional<std::string> productBundleBesideUninstaller(std::string* why = nullptr) const;
    std::vector<PlanItem> planItems() const;
    // `realHome`, when given: the path is in that user's home and is refused unless where
    // it leads stays inside it.
    int32_t removePathDeciding(const std::string& path, platform::AuthorizationRef* authorization,
                               Decision& decision, const std::string* realHome = nullptr);
    // The steps in each home of m_userHomes (TsUninstallImpUsers.cpp).
    struct UserDock;
    // The listed "~" paths in the user's home, in list order, the remove-if-empty ones last.
    std::vector<std::string> userPaths(const UserHome& user) const;
    StringList userRemoveIfEmptyPaths(const UserHome& user) const;
    Decision decideUserPath(const UserHome& user, const std::string& path, const GoneSet* gone) const;
    Decision decideUserDefaults(const UserHome& user, const std::optional<std::string>& identifier) const;
    UserDock decideUserDockTile(const UserHome& user) const;
    void removeUserDefaults(const UserHome& user, const std::optional<std::string>& identifier);
    bool removeUserDockTile(const UserHome& user);
    void removeUserPaths(const UserHome& user, platform::AuthorizationRef* authorization);
    // Every user's items for the plan, kind by kind, in the order the run takes them.
    void planUserDefaults(std::vector<PlanItem>& items, const std::optional<std::string>& identifier) const;
    void planUserDocks(std::vector<PlanItem>& items) const;
    void planUserPaths(std::vector<PlanItem>& items, GoneSet& gone) const;
    // The account named in the record for a listed path: the running user's for "~" paths.
    static std::optional<std::string> runningUserOf(const std::string& listedPath);
    // Gives the product folder's tree to `owner` ("uid" or "uid:gid"); 1 or 4.
    int32_t handProductFolderTo(const std::string& owner, platform::AuthorizationRef* authorization);
    // Makes this run's finalizer folder and copies both scripts into it.
    bool deployFinalizer();
    // Notes in the record which process the finalizer runs as.
    void noteFinalizer() const;
    void note(PlanItemKind kind, std::string item, Decision decision, std::optional<bool> succeeded,
              std::optional<std::string> user = std::nullopt);
    // After the steps: which items are still there.
    void checkRecordedItems(platform::AuthorizationRef* authorization) const;
    // Whether anything is at `path`, asked with root rights.
    static bool existsWithRights(const std::string& path, platform::AuthorizationRef* authorization);
    // The folder the self-removal is about: the product folder, which for a copy of the
    // uninstaller elsewhere is the product bundle's folder, not the copy's.
    std::string selfRemovalItem() const;
    // The folder that holds the product bundle, as the path list names it; empty without one.
    std::string productBundleFolder() const;
    // Whether the folder that holds the uninstaller's bundle is, where both really lead, the
    // one that holds the product bundle. Logs nothing (productBundleBesideUninstaller says why not).
    bool sitsBesideProductBundle() const;
    bool isUsable() const { return m_tessBundleDirectory && m_productDirectory && m_receipts; }

    std::optional<std::string> m_pathListPath;
    std::optional<std::string> m_finalizerScript;
    std::string m_finalizerFolder;  // this run's own, made by deployFinalizer
    bool m_saveUserPreferences = false;
    std::optional<std::string> m_tessBundleDirectory;
    std::optional<std::string> m_productDirectory;
    std::optional<StringList> m_removePaths;
    std::optional<StringList> m_removeIfEmptyPaths;
    StringList m_homeRemoveIfEmptyPaths;  // the "~" ones as written, for every user's home
    std::optional<StringList> m_receipts;
    std::optional<std::string> m_bundleVer;
    bool m_notInstalled = false;  // the bundle is gone and nothing else of the product is left
    UninstallRecord* m_record = nullptr;
    std::optional<UserHomes> m_userHomes;
    // With other users' Docks to edit, the Dock is restarted once, after the last of them.
    bool m_dockRestartDeferred = false;
    bool m_dockRestartDue = false;
};
