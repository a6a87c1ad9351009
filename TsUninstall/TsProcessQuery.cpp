/*
 * Forwards both queries straight to the platform's process table and keeps no state between calls.
 */
#include "TsUninstall/TsProcessQuery.h"

std::vector<platform::ProcessEntry> TsProcessQuery::GetAllProcesses() {
    return platform::ProcessTable::processes();
}

bool TsProcessQuery::FindProcess(const std::function<bool(const platform::ProcessEntry&)>& matches) {
    return platform::ProcessTable::findProcess(matches);
}
