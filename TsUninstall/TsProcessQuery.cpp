/*
 * Hands the process table's entries to the caller unfiltered.
 */
#include "TsUninstall/TsProcessQuery.h"

std::vector<platform::ProcessEntry> TsProcessQuery::GetAllProcesses() {
    return platform::ProcessTable::processes();
}
