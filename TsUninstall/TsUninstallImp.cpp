/*
 * Reads the path list into the job when it is made and later carries out one uninstallation on
 * request. initialize() fills the members in order and returns at the first failure, and
 * isUsable() judges the job by which of them are present. UninstallTessarinApp() refuses while the
 * product runs or when the job is unusable; otherwise it runs the clean-up steps and passes on
 * their result code. A record and other users' homes take part when set before that call.
 */
#include "TsUninstall/TsUninstallImp.h"

#include "TsUninstall/ProductLeftovers.h"
#include "TsUninstall/ProductRecord.h"
#include "TsUninstall/SelfRemovalTarget.h"
#include "TsUninstall/StillThere.h"
#include "TsUninstall/TsPathList.h"
#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallPlanner.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"

TsUninstallImp::TsUninstallImp() {
    initialize();
}

void TsUninstallImp::initialize() {
    const std::optional<std::string> listPath = pathListPath();
    if (!listPath || !platform::FileManager::fileExists(*listPath)) {
        platform::log("Can't find the file: %@", {listPath.value_or("(null)")});
        return;
    }
    // Kept before the later checks, so the alert for an unusable list can show this path whichever
    // of them fails.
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
    StringList removePaths = pathList->removePaths().value_or(StringList{});
    // The remove-if-empty folders go after the plain paths, which may empty them: lists {A, B} and
    // {C} give {A, B, C}. They also stay in a list of their own, by which they are told apart.
    if (m_removeIfEmptyPaths) {
        removePaths.insert(removePaths.end(), m_removeIfEmptyPaths->begin(), m_removeIfEmptyPaths->end());
    }
    m_removePaths = std::move(removePaths);
    m_receipts = pathList->receipts();
    m_finalizerScript.reset();
    if (pathList->tessBundleGone()) {
        const ProductRecord record(m_productDirectory);
        // A missing bundle alone does not end the job: if anything else of the product is left,
        // initialization goes on so that the rest can still be removed.
        if (!anythingOfTheProductLeft({*m_removePaths, m_removeIfEmptyPaths.value_or(StringList{}),
                                       m_receipts.value_or(StringList{}), record, m_tessBundleDirectory})) {
            // A machine the product has left: the list check's words for a missing bundle,
            // and the job is unusable, but nothing is damaged.
            platform::log("Can't find the product bundle path: %@", {*m_tessBundleDirectory});
            platform::log("Can't get the tessBundle directory");
            // Without this member isUsable() is false; the flag set next lets the refusal say that
            // the product is not installed, not that the list is unusable.
            m_tessBundleDirectory.reset();
            m_notInstalled = true;
            return;
        }
        platform::log(
            "The product bundle %@ is gone already (an earlier run removed it): it counts as removed",
            {*m_tessBundleDirectory});
    }
    m_bundleVer = bundleVersionForApp(*m_tessBundleDirectory);
}

std::optional<std::string> TsUninstallImp::pathListPath() const {
    return platform::Bundle::mainBundle().pathForResource("PathList", std::string("plist"));
}

std::optional<std::string> TsUninstallImp::productDir() const {
    // The product folder is wherever the uninstaller sits: for
    // /Applications/Product/Uninstaller.app it is /Applications/Product.
    return platform::path::deletingLastComponent(platform::Bundle::mainBundle().bundlePath());
}

std::optional<std::string> TsUninstallImp::bundleVersionForApp(const std::string& appDirectory) const {
    return ProductRecord(m_productDirectory).bundleInfoString(appDirectory, "CFBundleVersion");
}

int32_t TsUninstallImp::UninstallTessarinApp(bool savePreferences,
                                             platform::AuthorizationRef* authorization) {
    m_saveUserPreferences = savePreferences;
    // Noted ahead of the refusals, so that the record of a refused run has the skipped users too.
    if (m_record != nullptr && m_userHomes) {
        m_record->skippedUsers = m_userHomes->skipped;
    }
    // No step has noted an item when a run is refused, so the planner supplies the items before
    // refuseAll() is called with the reason.
    const auto refused = [&](int32_t resultCode, const std::string& reason) {
        if (m_record != nullptr) {
            m_record->items = UninstallPlanner(*this).items();
            m_record->refuseAll(resultCode, reason);
        }
        return resultCode;
    };
    // Comes before the check of the list, so a running product is reported even when the list is
    // unusable.
    if (TsUninstallUtility::isRunningProduct(kProductWord)) {
        TsUninstallUtility::showRuningProductMessageBox();
        return refused(kUninstallProductRunning, reason::kProductRunning);
    }
    if (isUsable()) {
        const int32_t result = UninstallApplicationWithAuthorization(authorization);
        // This code comes back before the first step, so the record is filled as for a refusal;
        // other results keep the items that the steps noted.
        if (result == kUninstallNoAuthorization) {
            refused(result, "no administrator rights");
        } else if (m_record != nullptr) {
            m_record->resultCode = result;
            noteWhatStayed(*m_record, m_userHomes, authorization);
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
    refused(kUninstallPathListUnusable,
            m_notInstalled ? "the product is not installed" : "the path list is unusable");
    if (m_record != nullptr) {
        m_record->notInstalled = m_notInstalled;
    }
    return kUninstallPathListUnusable;
}

// Needs a usable job, as the product bundle's path is read without a test; UninstallTessarinApp()
// checks that first.
int32_t TsUninstallImp::UninstallApplicationWithAuthorization(platform::AuthorizationRef* authorization) {
    if (authorization == nullptr) {
        return kUninstallNoAuthorization;
    }
    platform::log("Invoked %@ Uninsaller", {kProductWord});
    // Before anything goes, for a run after an interruption; only an uninstaller in its
    // product folder keeps one: a copy elsewhere writes nothing there.
    if (platform::FileManager::fileExists(*m_tessBundleDirectory) &&
        SelfRemovalTarget(m_tessBundleDirectory, m_productDirectory).sitsBesideProductBundle()) {
        // Skipped when the bundle is already gone, which leaves a record from an earlier run as it
        // is.
        ProductRecord(m_productDirectory).keep(*m_tessBundleDirectory);
    }
    // Runs before the paths are removed, since the defaults are found by the bundle's identifier;
    // a failure is logged and the run goes on.
    if (removeDefaultsForApp(*m_tessBundleDirectory)) {
        platform::log("App user defaults deleted");
    } else {
        platform::log("Error:App user defaults deletion failed");
    }
    RemoveDockIconIfExists();
    RemovePaths(authorization);
    RemoveReceipts(authorization);
    // The Dock's restart, started beside the removals, has ended before the finalizer starts.
    if (m_dockRestart) {
        (void)m_dockRestart->wait();
        m_dockRestart.reset();
    }
    // Comes last, as it hands over the product folder and the uninstaller itself; its answer alone
    // becomes the job's result.
    const int32_t result = RemoveUnInstaller(authorization);
    platform::log("The Remove %@ Finised", {kProductWord});
    return result;
}

void TsUninstallImp::recordItem(PlanItemKind kind, std::string item, Decision decision,
                                std::optional<bool> succeeded, std::optional<std::string> user) {
    if (m_record != nullptr) {
        m_record->add(kind, std::move(item), std::move(decision), succeeded, std::move(user));
    }
}

namespace {
// The accessors below return references, so the list that stands in for an absent one must outlive
// the call.
const TsUninstallImp::StringList kNoPaths;
}  // namespace

const TsUninstallImp::StringList& TsUninstallImp::removePaths() const {
    return m_removePaths ? *m_removePaths : kNoPaths;
}

const TsUninstallImp::StringList& TsUninstallImp::receipts() const {
    return m_receipts ? *m_receipts : kNoPaths;
}

const std::vector<UserHome>& TsUninstallImp::otherUsers() const {
    static const std::vector<UserHome> kNone;
    // Without homes set, loops over the other users do nothing and the running user's account
    // alone is cleaned.
    return m_userHomes ? m_userHomes->users : kNone;
}
