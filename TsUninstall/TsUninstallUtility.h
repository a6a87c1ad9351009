// Product services shared by both modes: localized text, the product's names and version,
// the administrator authorization request, and the two ways into an uninstallation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Authorization.h"
#include "platform/CredentialPrompt.h"
#include "platform/SecureString.h"

struct UninstallRecord;

class TsUninstallUtility {
public:
    TsUninstallUtility() = delete;

    // The text for `key` in the uninstaller's strings table, or the key itself.
    static std::string getLocalizedStringforKey(const std::string& key);
    static std::string getProductInstallName();
    // The version remembered from the first uninstall job that had one, under the main
    // bundle in force; else the uninstaller's own version, with a log line.
    // The product's version as the last job read it from the product bundle (or its
    // record); absent when no job could read it. Unlike getProductBundleVersion, never
    // the uninstaller's own.
    static std::optional<std::string> knownProductVersion();
    static std::optional<std::string> getProductBundleVersion();

    // What the administrator prompt shows: the uninstaller's name and the strings table's
    // texts, English where the table has none.
    static platform::CredentialRequest getCredentialRequest();

    // Asks for the administrator right; 0 when granted. The credentials are offered only
    // when both are present (an empty text counts as present); a prompt that asks shows
    // getCredentialRequest().
    static platform::OSStatus getAuthorizationRefWithUserName(
        const std::optional<std::string>& userName, const std::optional<platform::SecureString>& password,
        platform::AuthorizationRef* authorization);

    // One run at a time: holds the installation (a kernel lock on the uninstaller's bundle,
    // let go when the process ends) for the rest of the process's life. No, with one log
    // line and the plan refused in `record`, while another process holds it.
    static bool holdInstallation(bool savePreferences, UninstallRecord* record);

    // Silent mode: requests the right, uninstalls with it, releases it. A `record` gets
    // every item's decision and what was done, also when the run is refused. While
    // another uninstallation runs: kUninstallAnotherRunning, and nothing is asked or done.
    static int32_t uninstallProductWithUserName(const std::optional<std::string>& userName,
                                                const std::optional<platform::SecureString>& password,
                                                bool savePreferences, UninstallRecord* record = nullptr);
    // Runs one uninstall job with a granted handle and returns its result code
    // (kUninstallAnotherRunning, without a job, while another uninstallation runs).
    static int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* authorization,
                                                     bool savePreferences, UninstallRecord* record = nullptr);
    // The dry run: what an uninstallation would do now, changing nothing.
    static UninstallRecord planUninstall(bool savePreferences);
    // -allusers: every job made from here on acts in every user's home too (UserHomes.h),
    // read from the password database once for each job; no by default. The wizard never
    // asks for it.
    static void actForEveryUser(bool everyUser);

    static bool isRunningProduct(const std::string& productWord);
    static void showRuningProductMessageBox();
};
