// The process list: the executable path of every running process, read afresh each time.
#pragma once

#include <string>
#include <vector>

class TsProcessQuery {
public:
    TsProcessQuery() = delete;

    // One full path per process whose executable can be found, in the order the process
    // table gives them; empty (never absent) when the table cannot be read.
    static std::vector<std::string> GetAllProcesses();
};
