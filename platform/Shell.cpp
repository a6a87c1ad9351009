#include "platform/Shell.h"

#include <cstdlib>
#include <mutex>

namespace platform::shell {
namespace {

Runner& currentRunner() {
    static Runner runner;
    return runner;
}

}  // namespace

int system(const std::string& commandLine) {
    const Runner runner = currentRunner();
    if (runner) {
        return runner(commandLine);
    }
    return std::system(commandLine.c_str());
}

std::string quote(std::string_view word) {
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

void setRunner(Runner runner) {
    currentRunner() = std::move(runner);
}

}  // namespace platform::shell
