// What the wizard asks of the product: whether the product is running, one uninstallation
// with a granted handle and the choice to keep the preferences, and the release of the
// handle afterwards, and what the run did. The wizard is given one when it is made; the product's own does
// the work through TsUninstallUtility.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Authorization.h"

struct UninstallRecord;

class TsUninstallService {
public:
    virtual ~TsUninstallService() = default;

    virtual bool isRunningProduct(const std::string& productWord) = 0;
    // Runs the whole uninstallation and returns its result code; a `record` gets what the
    // run did, item by item (the report's record).
    virtual int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* authorization,
                                                      bool savePreferences, UninstallRecord* record) = 0;
    virtual platform::OSStatus releaseAuthorization(platform::AuthorizationRef authorization) = 0;
    // What a run with this choice would do, item by item, in the order the run goes.
    virtual UninstallRecord planUninstall(bool savePreferences) = 0;

    // The product's own: TsUninstallUtility's check and job, and AuthorizationFree.
    static TsUninstallService& product();
};
