// Command lines run through the shell, as system() runs them, and the quoting that makes
// any word reach the program as exactly one argument, unchanged.
#pragma once

#include <string>
#include <string_view>

namespace platform::shell {

// Runs `commandLine` with the shell runner in force (Services.h) and waits for it; the
// wait status as system() gives it.
int system(const std::string& commandLine);

// The real runner: the C library's system(), which runs /bin/sh -c.
int systemRunner(const std::string& commandLine);

// A word for a shell command line: single-quoted, with every "'" written as '\''.
std::string quote(std::string_view word);

}  // namespace platform::shell
