#include "TsUninstall/TsProcessQuery.h"

#include "platform/ProcessTable.h"

std::vector<std::string> TsProcessQuery::GetAllProcesses() {
    return platform::ProcessTable::executablePaths();
}
