// The process list: what the process table tells of every running process, read afresh
// each time.
#pragma once

#include <functional>
#include <vector>

#include "platform/ProcessTable.h"

class TsProcessQuery {
public:
    TsProcessQuery() = delete;

    // One entry per process whose executable can be found, in the order the process table
    // gives them: its full path; for another user's process, whose executable may not be
    // read, the resolved path its argv[0] names (where it names one) and the executable's
    // name that the kernel keeps. Empty (never absent) when the table cannot be read.
    static std::vector<platform::ProcessEntry> GetAllProcesses();

    // The entries GetAllProcesses() gives, in its order, each handed to `matches` as it is
    // read, until one matches; the table is read no further then. Whether one matched (never
    // when the table cannot be read). The entry is valid only during the call.
    static bool FindProcess(const std::function<bool(const platform::ProcessEntry&)>& matches);
};
