// Command lines run through the shell, as system() runs them, and the quoting that makes
// any word reach the program as exactly one argument, unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::shell {

// Runs `commandLine` with /bin/sh and waits for it; the wait status as system() gives it.
int system(const std::string& commandLine);

// A word for a shell command line: single-quoted, with every "'" written as '\''.
std::string quote(std::string_view word);

// Tests replace the shell with a recorder (an empty runner restores the real one).
using Runner = std::function<int(const std::string& commandLine)>;
void setRunner(Runner runner);

}  // namespace platform::shell
