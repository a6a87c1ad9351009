#include "platform/Shell.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ArgumentVector.h"
#include "platform/Process.h"
#include "platform/Services.h"
#include "platform/WaitHook.h"

extern char** environ;

namespace platform::shell {

int system(const std::string& commandLine) {
    return services()->shellRunner(commandLine);
}

int systemRunner(const std::string& commandLine) {
    return std::system(commandLine.c_str());
}

std::optional<int> systemWithin(const std::string& commandLine, std::chrono::milliseconds limit) {
    return services()->boundedShellRunner(commandLine, limit);
}

std::optional<int> boundedSystemRunner(const std::string& commandLine, std::chrono::milliseconds limit) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return std::nullopt;
    }
    // Its own process group, so that giving up ends what the shell started too.
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    (void)posix_spawnattr_setpgroup(&attributes, 0);
    process::DefaultChildSignal childSignal;
    std::string shell = "/bin/sh";
    std::string dashC = "-c";
    std::string line = commandLine;
    char* argv[] = {shell.data(), dashC.data(), line.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool gaveUp = false;
    const process::ExitStatus status = process::waitFor(pid, [&] {
        if (hasWaitHook()) {
            runWaitHook();
        }
        // The flag makes the kill happen once. The group was set to 0 above, which makes its id
        // the shell's pid; the minus sign addresses that whole group.
        if (!gaveUp && std::chrono::steady_clock::now() >= deadline) {
            gaveUp = true;
            (void)kill(-pid, SIGKILL);
        }
    });
    // After giving up, the result is absent even if the shell ended by itself just before the
    // kill.
    if (gaveUp || !status.waitStatus()) {
        return std::nullopt;
    }
    return status.waitStatus();
}

int run(const std::vector<std::string>& words) {
    return services()->programRunner(words);
}

int programRunner(const std::vector<std::string>& words) {
    // The child's end is waited for at the default SIGCHLD from its start on.
    process::DefaultChildSignal childSignal;
    return programStarter(words)();
}

std::unique_ptr<StartedProgram> start(const std::vector<std::string>& words) {
    return std::make_unique<StartedProgram>(services()->programStarter(words));
}

int StartedProgram::wait() {
    if (!m_status) {
        m_status = m_wait ? m_wait() : -1;
        m_wait = nullptr;
    }
    return *m_status;
}

std::function<int()> programStarter(const std::vector<std::string>& words) {
    if (words.empty()) {
        return [] { return -1; };
    }
    const ArgumentVector argv(words);
    pid_t pid = -1;
    {
        process::DefaultChildSignal childSignal;
        if (posix_spawn(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            return [] { return -1; };
        }
    }
    return [pid] {
        process::DefaultChildSignal childSignal;
        return process::waitFor(pid).waitStatus().value_or(-1);
    };
}

// Nothing can be escaped inside single quotes, so a quote in the word closes them, adds a
// backslashed quote and opens them again: it's becomes 'it'\''s'. An empty word gives '', still
// one argument.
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
