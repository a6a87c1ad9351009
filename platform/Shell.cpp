#include "platform/Shell.h"

#include <cstdlib>

#include "platform/Services.h"

namespace platform::shell {

int system(const std::string& commandLine) {
    return services()->shellRunner(commandLine);
}

int systemRunner(const std::string& commandLine) {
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

}  // namespace platform::shell
