// Command lines run through the shell, as system() runs them, and the quoting that makes
// any word reach the program as exactly one argument, unchanged.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::shell {

// Runs `commandLine` with the shell runner in force (Services.h) and waits for it; the
// wait status as system() gives it.
int system(const std::string& commandLine);

// The real runner: the C library's system(), which runs /bin/sh -c.
int systemRunner(const std::string& commandLine);

// Runs `commandLine` with the bounded runner in force (Services.h): like system(), but the
// wait calls the wait hook, so that a window keeps painting, and ends after `limit`. The
// wait status, or absent when the command could not be started or was given up.
std::optional<int> systemWithin(const std::string& commandLine, std::chrono::milliseconds limit);

// The real bounded runner: /bin/sh -c in a process group of its own, waited for through
// the wait hook; past `limit` the whole group is killed, so that nothing it started
// lingers.
std::optional<int> boundedSystemRunner(const std::string& commandLine, std::chrono::milliseconds limit);

// A word for a shell command line: single-quoted, with every "'" written as '\''.
std::string quote(std::string_view word);

}  // namespace platform::shell
