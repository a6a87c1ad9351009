// The exit statuses of -exitstatus, one per outcome, and the rule that makes one of a run's
// record or a plan.
#pragma once

#include "TsUninstall/UninstallRecord.h"

constexpr int kExitSucceeded = 0;
constexpr int kExitNoAuthorization = 2;
constexpr int kExitProductRunning = 3;
constexpr int kExitSelfRemovalFailed = 4;
constexpr int kExitPathListUnusable = 5;
constexpr int kExitItemsStayed = 6;
constexpr int kExitAnotherRunning = 8;  // another uninstallation holds the installation: retry later
// The command line is not understood (with -exitstatus): nothing was done.
constexpr int kExitUsage = 64;
// Window mode with -exitstatus where no window can be shown: nothing was done.
constexpr int kExitNoWindowPossible = 69;

// 0 only when the job succeeded and every item that was to go is gone. For a plan: the
// status the run would have, as far as the plan can know it.
int exitStatusFor(const UninstallRecord& record);
