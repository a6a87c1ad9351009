// The process's own command line, read from its argv before any toolkit sees it, and
// its identifier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ProcessInfo {
public:
    // Keeps a copy of the arguments and the address of the process's own argv, so that a
    // secret among them can be wiped from the memory that ps and /proc/<pid>/cmdline show.
    static void setArguments(int argc, char** argv);
    static const std::vector<std::string>& arguments();

    // Overwrites argument `index` with zero bytes, in argv and in the kept copy.
    static void wipeArgument(size_t index);

    static int processIdentifier();
    // The user the process acts as (the service in force, Services.h).
    static uint32_t effectiveUserIdentifier();
};

}  // namespace platform
