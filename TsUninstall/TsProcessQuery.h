// The process list: what the process table tells of every running process, read afresh
// each time.
#pragma once

#include <vector>

#include "platform/ProcessTable.h"

class TsProcessQuery {
public:
    TsProcessQuery() = delete;

    // One entry per process whose executable can be found, in the order the process table
    // gives them: its full path, or, where the path cannot be had (another user's process),
    // its executable's name alone. Empty (never absent) when the table cannot be read.
    static std::vector<platform::ProcessEntry> GetAllProcesses();
};
