// The uninstall job's clean-up of the user's own account: the product's user defaults and
// its Dock tile.
#include "TsUninstall/TsUninstallImp.h"

// Not built yet: each step reports the failure it is, so that no run claims a success it
// did not have.

bool TsUninstallImp::removeDefaultsForApp(const std::string& /*appDirectory*/) { return false; }

bool TsUninstallImp::RemoveDockIconIfExists() { return false; }
