// After a run's steps: which of the recorded items are still there.
#pragma once

#include <optional>

#include "TsUninstall/UninstallRecord.h"
#include "TsUninstall/UserHomes.h"
#include "platform/Authorization.h"

// Marks each path, refused self-removal and defaults file of `record` as still there or
// not. A path in a folder that only root may open is looked for with the run's rights;
// `homes` gives the homes of the other users' defaults files.
void noteWhatStayed(UninstallRecord& record, const std::optional<UserHomes>& homes,
                    platform::AuthorizationRef* authorization);
