// Command lines run through the shell, as system() runs them, programs started directly
// with their words where no shell is needed, and the quoting that makes any word reach
// the program as exactly one argument, unchanged.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Starts the program `words[0]` with `words` (its name included) through the program
// runner in force (Services.h), without a shell, with our environment and standard
// streams, and waits for it; the wait status, or -1 when it could not be started.
int run(const std::vector<std::string>& words);

// The real runner: posix_spawn, and a wait for that very process through the wait hook.
int programRunner(const std::vector<std::string>& words);

// A program that start() started: wait() waits for it, the first time it is called, and
// gives its wait status (the same from then on), or -1 when it could not be started or
// waited for. One not waited for is waited for when this goes.
class StartedProgram {
public:
    explicit StartedProgram(std::function<int()> wait) : m_wait(std::move(wait)) {}
    ~StartedProgram() { (void)wait(); }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    int wait();

private:
    std::function<int()> m_wait;
    std::optional<int> m_status;
};

// Starts the program `words[0]` as run() does, through the program starter in force
// (Services.h), and returns at once: whatever comes next runs beside it.
std::unique_ptr<StartedProgram> start(const std::vector<std::string>& words);

// The real starter: posix_spawn now; what it gives waits for that very process through the
// wait hook.
std::function<int()> programStarter(const std::vector<std::string>& words);

// A word for a shell command line: single-quoted, with every "'" written as '\''.
std::string quote(std::string_view word);

}  // namespace platform::shell
