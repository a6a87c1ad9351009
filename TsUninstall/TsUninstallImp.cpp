/*
 * Turns the path list into members once, at construction, and then serves both the real run and
 * the dry run from them. The bundle path, product folder and receipts decide through isUsable()
 * whether there is a job at all. UninstallTessarinApp() checks for a running product, then
 * usability, then the authorization handle, before the first step changes anything. plan() makes
 * the same first two checks and builds its items with planItems(), which keeps a set of paths
 * counted as gone in place of real removals. When a record is set, the steps or a refusal fill it,
 * and checkRecordedItems() afterwards looks at the disk.
 */
#include "TsUninstall/TsUninstallImp.h"

#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>

#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsPathList.h"
#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Preferences.h"
#include "platform/PropertyList.h"
#include "platform/Shell.h"

TsUninstallImp::TsUninstallImp() {
    initialize();
}

// Fills the members in stages and returns at the first failure. The members set so far stay, so a
// later alert can still show the list's path, but the receipts are not yet set and isUsable()
// answers no.
void TsUninstallImp::initialize() {
    const std::optional<std::string> listPath = pathListPath();
    if (!listPath || !platform::FileManager::fileExists(*listPath)) {
        platform::log("Can't find the file: %@", {listPath.value_or("(null)")});
        return;
    }
    m_pathListPath = listPath;

    const std::optional<std::string> productDirectory = productDir();
    if (!productDirectory || !platform::FileManager::fileExists(*productDirectory)) {
        platform::log("Can't find the folder: %@", {productDirectory.value_or("(null)")});
        return;
    }
    m_productDirectory = productDirectory;

    const std::unique_ptr<TsPathList> pathList =
        TsPathList::pathListWithPathListPath(*m_pathListPath, *m_productDirectory);
    if (!pathList) {
        platform::log("Can't initialize the TsPathList with pathListPath:%@ installDirecoty:%@",
                      {*m_pathListPath, *m_productDirectory});
        return;
    }
    if (pathList->errorMessage()) {
        platform::log("%@", {*pathList->errorMessage()});
        return;
    }

    m_tessBundleDirectory = pathList->tessBundleDirectory();
    m_removeIfEmptyPaths = pathList->removeIfEmptyPaths();
    m_homeRemoveIfEmptyPaths = pathList->homeRemoveIfEmptyPaths();
    // The remove-if-empty folders go after the plain paths, so that each is judged once its
    // contents have had their turn: paths A/x and A/y with folder A give A/x, A/y, A.
    StringList removePaths = pathList->removePaths().value_or(StringList{});
    if (m_removeIfEmptyPaths) {
        removePaths.insert(removePaths.end(), m_removeIfEmptyPaths->begin(), m_removeIfEmptyPaths->end());
    }
    m_removePaths = std::move(removePaths);
    m_receipts = pathList->receipts();
    m_finalizerScript.reset();
    if (pathList->tessBundleGone()) {
        if (!anythingOfTheProductLeft()) {
            // A machine the product has left: the list check's words for a missing bundle,
            // and the job is unusable, but nothing is damaged.
            platform::log("Can't find the product bundle path: %@", {*m_tessBundleDirectory});
            platform::log("Can't get the tessBundle directory");
            // Without the bundle path isUsable() is false, so a run ends with
            // kUninstallPathListUnusable; m_notInstalled is what tells this case from a damaged
            // list.
            m_tessBundleDirectory.reset();
            m_notInstalled = true;
            return;
        }
        platform::log(
            "The product bundle %@ is gone already (an earlier run removed it): it counts as removed",
            {*m_tessBundleDirectory});
    }
    // For a bundle that is gone this can still give a version, out of the product record an
    // interrupted run left behind.
    m_bundleVer = bundleVersionForApp(*m_tessBundleDirectory);
}

std::optional<std::string> TsUninstallImp::pathListPath() const {
    return platform::Bundle::mainBundle().pathForResource("PathList", std::string("plist"));
}

// The folder that holds the running uninstaller's own bundle: for /A/B.app it is /A.
std::optional<std::string> TsUninstallImp::productDir() const {
    return platform::path::deletingLastComponent(platform::Bundle::mainBundle().bundlePath());
}

std::optional<std::string> TsUninstallImp::bundleVersionForApp(const std::string& appDirectory) const {
    return infoStringForApp(appDirectory, "CFBundleVersion");
}

std::optional<std::string> TsUninstallImp::infoStringForApp(const std::string& appDirectory,
                                                            const char* key) const {
    const std::string infoPath = platform::path::appendingComponent(appDirectory, "Contents/Info.plist");
    platform::log("%@", {infoPath});
    if (!platform::FileManager::fileExists(infoPath)) {
        // The record stands in only when the bundle folder itself is gone. A bundle that is there
        // without its Info.plist gives an empty text, and so does a missing bundle whose record
        // lacks the key.
        if (!platform::FileManager::fileExists(appDirectory)) {
            if (std::optional<std::string> recorded = productRecordString(key)) {
                return recorded;
            }
        }
        return std::string();
    }
    return platform::stringValue(
        platform::valueForKey(platform::PropertyList::readDictionaryFile(infoPath), key));
}

int32_t TsUninstallImp::UninstallTessarinApp(bool savePreferences,
                                             platform::AuthorizationRef* authorization) {
    m_saveUserPreferences = savePreferences;
    // Noted ahead of the checks, so that a refused run reports the skipped accounts too.
    if (m_record != nullptr && m_userHomes) {
        m_record->skippedUsers = m_userHomes->skipped;
    }
    // Tested before usability, as in plan(), so a running product gives the same code in both even
    // when the list is unusable as well.
    if (TsUninstallUtility::isRunningProduct(kProductWord)) {
        TsUninstallUtility::showRuningProductMessageBox();
        recordRefusal(kUninstallProductRunning, "the product is running");
        return kUninstallProductRunning;
    }
    if (isUsable()) {
        const int32_t result = UninstallApplicationWithAuthorization(authorization);
        // This code comes back before any step has run, so the record gets the whole plan as
        // refused. Any other result, failures included, keeps the items the steps noted and has
        // them checked on disk.
        if (result == kUninstallNoAuthorization) {
            recordRefusal(result, "no administrator rights");
        } else if (m_record != nullptr) {
            m_record->resultCode = result;
            checkRecordedItems(authorization);
        }
        if (result == kUninstallDone) {
            platform::log("Directory Deleted ");
            return kUninstallDone;
        }
        platform::log("Error:Directory Deletion failed");
        return result;
    }
    platform::AlertRequest request;
    request.messageText = TsUninstallUtility::getLocalizedStringforKey("IDS_CRPTFL_MSG");
    request.informativeText = m_pathListPath.value_or(std::string());
    request.buttons = {TsUninstallUtility::getLocalizedStringforKey("IDS_BTN_OK")};
    request.style = platform::AlertStyle::Critical;
    platform::alert().runModal(request);
    // planItems() is empty for an unusable job, so this leaves a record with a result code and no
    // items.
    recordRefusal(kUninstallPathListUnusable,
                  m_notInstalled ? "the product is not installed" : "the path list is unusable");
    if (m_record != nullptr) {
        m_record->notInstalled = m_notInstalled;
    }
    return kUninstallPathListUnusable;
}

UninstallRecord TsUninstallImp::plan(bool savePreferences) {
    m_saveUserPreferences = savePreferences;
    UninstallRecord record;
    record.items = planItems();
    if (m_userHomes) {
        record.skippedUsers = m_userHomes->skipped;
    }
    if (TsUninstallUtility::isRunningProduct(kProductWord)) {
        record.resultCode = kUninstallProductRunning;
        // The items stay listed, but their decisions are overwritten, since a real run would stop
        // before reaching them.
        for (PlanItem& item : record.items) {
            item.decision = {PlanAction::Refuse, "the product is running"};
        }
    } else if (!isUsable()) {
        record.resultCode = kUninstallPathListUnusable;
        record.notInstalled = m_notInstalled;
    }
    return record;
}

void TsUninstallImp::recordRefusal(int32_t resultCode, const std::string& reason) {
    if (m_record == nullptr) {
        return;
    }
    // Replaces whatever the record held, so this belongs only to runs that end before their steps.
    m_record->items = planItems();
    for (PlanItem& item : m_record->items) {
        item.decision = {PlanAction::Refuse, reason};
    }
    m_record->resultCode = resultCode;
}

// The usability test comes first because the bundle path, product folder and receipts are
// dereferenced below without further checks.
std::vector<PlanItem> TsUninstallImp::planItems() const {
    std::vector<PlanItem> items;
    if (!isUsable()) {
        return items;
    }
    // In the order of the clean-up sequence.
    const std::string runningUser = platform::FileManager::userName();
    const std::optional<std::string> identifier = bundleIdentifierForApp(*m_tessBundleDirectory);
    items.push_back(
        {PlanItemKind::Defaults, identifier.value_or(""), decideDefaults(identifier), {}, {}, runningUser});
    planUserDefaults(items, identifier);
    items.push_back(
        {PlanItemKind::DockTile, *m_tessBundleDirectory, decideDockTile().decision, {}, {}, runningUser});
    planUserDocks(items);
    GoneSet gone;
    for (const std::string& path : m_removePaths.value_or(StringList{})) {
        const std::string standardized = platform::path::standardize(path);
        Decision decision = decideComponent(path, &gone);
        if (decision.action == PlanAction::Remove) {
            // A path the guard refuses stays on disk, so it is not added to `gone`. With A/x
            // refused, a later remove-if-empty folder A is judged with A/x still in it.
            if (const std::optional<std::string> refusal = RemovalGuard::refusalOf(standardized, false)) {
                decision = {PlanAction::Refuse, *refusal};
            } else {
                gone.insert(standardized);
            }
        }
        // runningUserOf() gets the path as written, because it tests for the leading "~".
        items.push_back({PlanItemKind::Path, standardized, std::move(decision), {}, {}, runningUserOf(path)});
    }
    planUserPaths(items, gone);
    for (const std::string& receipt : *m_receipts) {
        items.push_back(
            {PlanItemKind::Receipt, receipt, {PlanAction::Remove, "package receipt"}, {}, {}, {}});
    }
    Decision self{PlanAction::Remove, kSelfGoneWithListedPaths};
    // If the listed paths already take the product folder, there is nothing to hand over.
    // Otherwise the permission check and then the hand-over check must both agree, and the first
    // one that does not supplies the decision.
    if (!isGone(platform::path::standardize(*m_productDirectory), &gone)) {
        self = decidePermissionChange();
        if (self.action == PlanAction::Remove) {
            self = decideHandOver(nullptr);
        }
    }
    items.push_back({PlanItemKind::SelfRemoval, selfRemovalItem(), std::move(self), {}, {}, {}});
    return items;
}

void TsUninstallImp::note(PlanItemKind kind, std::string item, Decision decision,
                          std::optional<bool> succeeded, std::optional<std::string> user) {
    if (m_record != nullptr) {
        m_record->items.push_back(
            {kind, std::move(item), std::move(decision), succeeded, {}, std::move(user)});
    }
}

std::optional<std::string> TsUninstallImp::runningUserOf(const std::string& listedPath) {
    // "~" and "~/x" belong to the running user; "~name/x" does not match and gets no account.
    if (listedPath == "~" || listedPath.starts_with("~/")) {
        return platform::FileManager::userName();
    }
    return std::nullopt;
}

// Needs a record: m_record is used unchecked, and the caller tests it. lstat() does not follow
// links, so a dangling link still counts as there.
void TsUninstallImp::checkRecordedItems(platform::AuthorizationRef* authorization) const {
    std::unordered_map<std::string, std::string> homeOf;  // by account
    for (const UserHome& user : m_userHomes ? m_userHomes->users : std::vector<UserHome>{}) {
        homeOf.emplace(user.user, user.home);
    }
    for (PlanItem& item : m_record->items) {
        struct stat info {};
        if (item.kind == PlanItemKind::Path) {
            const bool seen = lstat(item.item.c_str(), &info) == 0;
            // In a folder that only root may open, it is looked for with the run's rights.
            item.stillThere = seen || (errno == EACCES && existsWithRights(item.item, authorization));
        } else if (item.kind == PlanItemKind::SelfRemoval && item.decision.action == PlanAction::Refuse) {
            // Only a refused self-removal is looked at; an accepted one is left to the finalizer,
            // so the folder's presence now would prove nothing.
            item.stillThere = lstat(item.item.c_str(), &info) == 0;
        } else if (item.kind == PlanItemKind::Defaults &&
                   platform::Preferences::isValidDomainName(item.item)) {
            std::string file = platform::Preferences::pathForDomain(item.item);
            // An account in m_userHomes has its file looked up in its own home, so home /Users/u2
            // and domain a.b give /Users/u2/Library/Preferences/a.b.plist. Other items keep the
            // running user's path.
            if (const auto home = homeOf.find(item.user.value_or("")); item.user && home != homeOf.end()) {
                file = home->second + "/Library/Preferences/" + item.item + ".plist";
            }
            item.stillThere = lstat(file.c_str(), &info) == 0;
        }
    }
}

// Runs every step whatever the earlier ones report: a failed defaults step is only logged, and the
// code returned is the hand-over's alone.
int32_t TsUninstallImp::UninstallApplicationWithAuthorization(platform::AuthorizationRef* authorization) {
    if (authorization == nullptr) {
        return kUninstallNoAuthorization;
    }
    platform::log("Invoked %@ Uninsaller", {kProductWord});
    keepProductRecord();  // before anything goes, for a run after an interruption
    if (removeDefaultsForApp(*m_tessBundleDirectory)) {
        platform::log("App user defaults deleted");
    } else {
        platform::log("Error:App user defaults deletion failed");
    }
    const std::vector<UserHome> users = m_userHomes ? m_userHomes->users : std::vector<UserHome>{};
    if (!users.empty()) {
        // Read once for all accounts, before RemovePaths() gets to the listed paths.
        const std::optional<std::string> identifier = bundleIdentifierForApp(*m_tessBundleDirectory);
        for (const UserHome& user : users) {
            removeUserDefaults(user, identifier);
        }
    }
    // Must be set before RemoveDockIconIfExists(), which consults it to choose between restarting
    // the Dock itself and leaving m_dockRestartDue for the restart below.
    m_dockRestartDeferred = !users.empty();
    RemoveDockIconIfExists();
    for (const UserHome& user : users) {
        // The call stands left of the ||, so it runs for every user. The other way round, the
        // first edited Dock would make the rest be skipped.
        m_dockRestartDue = removeUserDockTile(user) || m_dockRestartDue;
    }
    if (m_dockRestartDue) {
        // Every Dock that runs reads its list again when it starts.
        platform::shell::system("/usr/bin/killall -TERM Dock");
    }
    RemovePaths(authorization);
    for (const UserHome& user : users) {
        removeUserPaths(user, authorization);
    }
    RemoveReceipts(authorization);
    const int32_t result = RemoveUnInstaller(authorization);
    platform::log("The Remove %@ Finised", {kProductWord});
    return result;
}
