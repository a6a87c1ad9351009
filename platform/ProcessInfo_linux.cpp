/*
 * Keeps one process-wide record of the command line: a copy as strings for reading, and the raw
 * argv pointer so that an argument can also be erased where the kernel shows it. setArguments()
 * has to run first; until then the list is empty and a wipe does nothing.
 */
#include "platform/ProcessInfo.h"

#include <string.h>
#include <unistd.h>

#include "platform/Services.h"

namespace platform {
namespace {

struct State {
    std::vector<std::string> arguments;
    char** argv = nullptr;
    int argc = 0;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void ProcessInfo::setArguments(int argc, char** argv) {
    State& s = state();
    s.argc = argc;
    s.argv = argv;
    s.arguments.clear();
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        s.arguments.emplace_back(argv[i]);
    }
}

const std::vector<std::string>& ProcessInfo::arguments() {
    return state().arguments;
}

void ProcessInfo::wipeArgument(size_t index) {
    State& s = state();
    if (s.argv != nullptr && index < static_cast<size_t>(s.argc) && s.argv[index] != nullptr) {
        explicit_bzero(s.argv[index], strlen(s.argv[index]));
    }
    if (index < s.arguments.size()) {
        std::string& kept = s.arguments[index];
        // Zeroed before clear(), which need not erase the characters. The emptied entry stays, so
        // later indexes do not shift.
        explicit_bzero(kept.data(), kept.size());
        kept.clear();
    }
}

int ProcessInfo::processIdentifier() {
    return static_cast<int>(getpid());
}

uint32_t ProcessInfo::effectiveUserIdentifier() {
    return services()->effectiveUser();
}

}  // namespace platform
