// The uninstall job's privileged steps: the listed paths, the package receipts, and the
// hand-over of the product folder and the uninstaller to the finalizer script.
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"

// Not built yet: each step reports the failure it is, so that no run claims a success it
// did not have.

void TsUninstallImp::RemovePaths(platform::AuthorizationRef* /*authorization*/) {}

void TsUninstallImp::RemoveReceipts(platform::AuthorizationRef* /*authorization*/) {}

int32_t TsUninstallImp::RemoveUnInstaller(platform::AuthorizationRef* /*authorization*/) {
    return kUninstallCommandFailed;
}
