/*
 * Passes the wizard's calls on to the static functions of TsUninstallUtility, except the handle's
 * release, which goes straight to AuthorizationFree; the object keeps no state of its own.
 */
#include "TsUninstall/TsUninstallService.h"

#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallPlan.h"

namespace {

class ProductUninstallService final : public TsUninstallService {
public:
    bool isRunningProduct(const std::string& productWord) override {
        return TsUninstallUtility::isRunningProduct(productWord);
    }
    // TsUninstallUtility leaves the handle to its caller here, even on kUninstallAnotherRunning,
    // so releaseAuthorization has to follow.
    int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* authorization, bool savePreferences,
                                              UninstallRecord* record) override {
        return TsUninstallUtility::uninstallProductwithAuthorization(authorization, savePreferences, record);
    }
    UninstallRecord planUninstall(bool savePreferences) override {
        return TsUninstallUtility::planUninstall(savePreferences);
    }
    platform::OSStatus releaseAuthorization(platform::AuthorizationRef authorization) override {
        return platform::AuthorizationFree(authorization, platform::kAuthorizationFlagDefaults);
    }
};

}  // namespace

TsUninstallService& TsUninstallService::product() {
    // Built on the first call and shared by every caller, who must not delete it.
    static ProductUninstallService service;
    return service;
}
