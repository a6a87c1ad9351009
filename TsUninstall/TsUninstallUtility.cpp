#include "TsUninstall/TsUninstallUtility.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "TsUninstall/TsProcessQuery.h"
#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/UninstallPlanner.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/ProcessLock.h"
#include "platform/ProcessTable.h"
#include "platform/RealPath.h"
#include "platform/Services.h"
#include "platform/UserAccounts.h"

namespace {

// The product version belongs to the uninstaller bundle whose job found it: the product
// is the one that bundle's path list names. A different main bundle (another uninstaller
// installed, as each test installs its own) has found none yet.
struct RememberedVersion {
    std::weak_ptr<const platform::Bundle> bundle;
    std::optional<std::string> version;
};

RememberedVersion& remembered() {
    static RememberedVersion value;
    return value;
}

bool& everyUser() {
    static bool value = false;
    return value;
}

// A new job, for every user's home too when -allusers asked for it.
void prepareJob(TsUninstallImp& job, UninstallRecord* record) {
    job.setRecord(record);
    if (everyUser()) {
        job.setUserHomes(chooseUserHomes(platform::readUserAccounts(), userHomeRoots(),
                                         platform::FileManager::homeDirectory()));
    }
}

std::optional<std::string> productVersion() {
    const RememberedVersion& memory = remembered();
    if (memory.bundle.lock() != platform::services()->mainBundle) {
        return std::nullopt;
    }
    return memory.version;
}

void rememberProductVersion(std::optional<std::string> version) {
    remembered() = RememberedVersion{platform::services()->mainBundle, std::move(version)};
}

// A text of the administrator prompt; the English one where the table lacks the key.
std::string promptText(const char* key, const char* english) {
    return platform::Bundle::mainBundle().localizedString(key, english, std::nullopt);
}

// One uninstall job with a granted handle, the installation held already.
int32_t uninstallHeld(platform::AuthorizationRef* authorization, bool savePreferences,
                      UninstallRecord* record) {
    auto job = std::make_unique<TsUninstallImp>();
    prepareJob(*job, record);
    const int32_t result = job->UninstallTessarinApp(savePreferences, authorization);
    if (!productVersion()) {
        rememberProductVersion(job->bundleVersion());
    }
    return result;
}

// The record of a run that ends before the job's steps: every item of the plan, refused.
void recordRefusedRun(bool savePreferences, UninstallRecord& record, int32_t resultCode, const char* reason) {
    TsUninstallImp job;
    prepareJob(job, nullptr);
    job.setSaveUserPreferences(savePreferences);
    record = UninstallPlanner(job).plan();
    record.refuseAll(resultCode, reason);
    if (!productVersion()) {
        rememberProductVersion(job.bundleVersion());  // the report names the product's, not ours
    }
}

}  // namespace

std::string TsUninstallUtility::getLocalizedStringforKey(const std::string& key) {
    return platform::Bundle::mainBundle().localizedString(key, "", std::nullopt);
}

std::string TsUninstallUtility::getProductInstallName() {
    return std::strlen(kLongProductName) != 0 ? kLongProductName : kShortProductName;
}

std::optional<std::string> TsUninstallUtility::knownProductVersion() {
    std::optional<std::string> version = productVersion();
    return version && !version->empty() ? version : std::nullopt;
}

std::optional<std::string> TsUninstallUtility::getProductBundleVersion() {
    if (std::optional<std::string> version = productVersion()) {
        return version;
    }
    platform::log("Can't get the product bundle version.Use the uninstaller instead.");
    return platform::Bundle::mainBundle().infoString("CFBundleVersion");
}

platform::CredentialRequest TsUninstallUtility::getCredentialRequest() {
    platform::CredentialRequest request;
    // The uninstaller's one name, as the window title, the menu and About give it.
    const std::string name =
        platform::format(promptText("IDS_APPLNAME", "%@ Uninstaller"), {getProductInstallName()});
    request.programName = name;
    platform::CredentialTexts& texts = request.texts;
    texts.heading = platform::format(promptText("IDS_AUTH_MSG", "%@ wants to make changes."), {name});
    texts.explanation =
        promptText("IDS_AUTH_INF", "Enter an administrator's name and password to allow this.");
    texts.failure = promptText("IDS_AUTH_FAILED", "The name or password was not correct. Try again.");
    texts.userNameLabel = promptText("IDS_AUTH_USER", "User name:");
    texts.passwordLabel = promptText("IDS_AUTH_PASSWORD", "Password:");
    texts.okButton = promptText("IDS_BTN_OK", "OK");
    texts.cancelButton = promptText("IDS_BTN_CANCEL", "Cancel");
    return request;
}

platform::OSStatus TsUninstallUtility::getAuthorizationRefWithUserName(
    const std::optional<std::string>& userName, const std::optional<platform::SecureString>& password,
    platform::AuthorizationRef* authorization) {
    using namespace platform;
    const OSStatus created = AuthorizationCreate(nullptr, nullptr, kAuthorizationFlagDefaults, authorization);
    if (created != errAuthorizationSuccess) {
        return created;
    }
    const OSStatus described = AuthorizationSetCredentialRequest(*authorization, &getCredentialRequest);
    if (described != errAuthorizationSuccess) {
        return described;
    }

    AuthorizationItem right{kAuthorizationRightAdmin, 0, nullptr, 0};
    const AuthorizationRights rights{1, &right};

    AuthorizationItem credentials[2];
    AuthorizationEnvironment environment{0, credentials};
    const bool offerCredentials = userName.has_value() && password.has_value();
    if (offerCredentials) {
        credentials[0] = {kAuthorizationEnvironmentUsername, userName->size(),
                          const_cast<char*>(userName->c_str()), 0};
        credentials[1] = {kAuthorizationEnvironmentPassword, password->size(),
                          const_cast<char*>(password->data()), 0};
        environment.count = 2;
    }
    const AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights |
                                     kAuthorizationFlagPreAuthorize;
    return AuthorizationCopyRights(*authorization, &rights, offerCredentials ? &environment : nullptr, flags,
                                   nullptr);
}

bool TsUninstallUtility::holdInstallation(bool savePreferences, UninstallRecord* record) {
    const std::string bundle = platform::Bundle::mainBundle().bundlePath();
    std::string reason;
    switch (platform::holdFolderLock(bundle, &reason)) {
        case platform::ProcessLockResult::Held:
            return true;
        case platform::ProcessLockResult::HeldByAnother:
            platform::log(
                "Error:Another uninstallation is running: it holds %@; nothing is changed, retry later",
                {bundle});
            break;
        case platform::ProcessLockResult::Failed:
            platform::log("Error:The installation cannot be held for this run (%@); nothing is changed",
                          {reason});
            break;
    }
    if (record != nullptr) {
        recordRefusedRun(savePreferences, *record, kUninstallAnotherRunning,
                         "another uninstallation is running");
    }
    return false;
}

int32_t TsUninstallUtility::uninstallProductWithUserName(
    const std::optional<std::string>& userName, const std::optional<platform::SecureString>& password,
    bool savePreferences, UninstallRecord* record) {
    // Before anybody is asked for a password: a run that may not go on changes nothing.
    if (!holdInstallation(savePreferences, record)) {
        return kUninstallAnotherRunning;
    }
    platform::AuthorizationRef authorization = nullptr;
    const platform::OSStatus status = getAuthorizationRefWithUserName(userName, password, &authorization);
    if (status != platform::errAuthorizationSuccess) {
        // A handle that was made but refused the right is released all the same.
        if (authorization != nullptr) {
            platform::AuthorizationFree(authorization, platform::kAuthorizationFlagDefaults);
        }
        if (record != nullptr) {
            recordRefusedRun(savePreferences, *record, kUninstallNoAuthorization, "no administrator rights");
        }
        return kUninstallNoAuthorization;
    }
    const int32_t result = uninstallHeld(&authorization, savePreferences, record);
    platform::AuthorizationFree(authorization, platform::kAuthorizationFlagDefaults);
    return result;
}

int32_t TsUninstallUtility::uninstallProductwithAuthorization(platform::AuthorizationRef* authorization,
                                                              bool savePreferences, UninstallRecord* record) {
    if (!holdInstallation(savePreferences, record)) {
        return kUninstallAnotherRunning;
    }
    return uninstallHeld(authorization, savePreferences, record);
}

UninstallRecord TsUninstallUtility::planUninstall(bool savePreferences) {
    TsUninstallImp job;
    prepareJob(job, nullptr);
    job.setSaveUserPreferences(savePreferences);
    UninstallRecord record = UninstallPlanner(job).plan();
    if (!productVersion()) {
        rememberProductVersion(job.bundleVersion());
    }
    return record;
}

void TsUninstallUtility::actForEveryUser(bool everyUserToo) {
    everyUser() = everyUserToo;
}

bool TsUninstallUtility::isRunningProduct(const std::string& productWord) {
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    // The process table gives resolved paths; the folder is compared as what it is too.
    const std::string writtenFolder = platform::path::deletingLastComponent(bundle.bundlePath());
    const std::string productFolder = platform::realPathOfExistingPart(writtenFolder).value_or(writtenFolder);
    std::string ownName = bundle.executablePath();
    if (platform::path::isAbsolute(ownName)) {
        ownName = platform::path::lastComponent(ownName);
    }
    // The product's executable bears the product word as its name; the kernel keeps it cut.
    const std::string_view productCommandName = platform::ProcessTable::commandName(productWord);

    // The table is read only as far as the first product process.
    std::string found;
    const bool running = TsProcessQuery::FindProcess([&](const platform::ProcessEntry& entry) {
        const std::string& process = entry.executablePath;
        // A plain text prefix: a sibling folder whose name starts with the product
        // folder's passes too, which errs on the side of refusing.
        if (!process.empty() && process.starts_with(productFolder)) {
            std::string name = platform::path::lastComponent(process);
            // The uninstaller itself, or another copy of it, is never the product.
            if (name.empty() || name == ownName || name.find(productWord) == std::string::npos) {
                return false;
            }
            found = std::move(name);
            return true;
        }
        // Another user's process whose argv[0] leads elsewhere or nowhere: with no folder
        // to trust, a program of the product's name anywhere counts, because a wrong
        // "running" only makes the uninstaller refuse, and a missed one removes a running
        // product.
        if (!entry.commandName.empty() && entry.commandName == productCommandName) {
            found = entry.commandName;
            return true;
        }
        return false;
    });
    if (running) {
        platform::log("We've found %@", {found});
    } else {
        platform::log("%@ Not found", {productWord});
    }
    return running;
}

void TsUninstallUtility::showRuningProductMessageBox() {
    platform::AlertRequest request;
    request.messageText = getLocalizedStringforKey("IDS_TSINST_MGS");
    request.informativeText = getLocalizedStringforKey("IDS_TSINST_INF");
    request.buttons = {getLocalizedStringforKey("IDS_BTN_OK")};
    request.style = platform::AlertStyle::Critical;
    platform::alert().runModal(request);
}
