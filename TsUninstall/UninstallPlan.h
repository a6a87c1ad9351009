// The printed plan of a dry run: one line for each item of an uninstallation's record.
#pragma once

#include <string>

#include "TsUninstall/UninstallRecord.h"
#include "TsUninstall/UserHomes.h"

// One line of the printed plan: "remove<TAB>path<TAB>/the/path<TAB>(why)"; `withUser` adds
// a fifth column, the item's account or "-" for the machine's own items.
std::string planLine(const PlanItem& item, bool withUser = false);
// The printed plan's line for an account that a run for every user leaves alone:
// "skip<TAB>user<TAB>HOME<TAB>(why)<TAB>NAME".
std::string skippedUserLine(const SkippedUser& skipped);
