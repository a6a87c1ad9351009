// A copy of a small program started under a path of the test's choosing, ended and
// reaped when the object goes. Lets tests put a real process where the code looks.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

namespace testsupport {

class SpawnedProgram {
public:
    // Copies `program` to `path` and starts it as `argv0 60`; pid() is 0 when that fails.
    SpawnedProgram(const std::string& program, const std::string& path, const std::string& argv0) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        if (!std::filesystem::copy_file(program, path, error)) {
            return;
        }
        std::string argument0 = argv0;
        std::string seconds = "60";
        char* argv[] = {argument0.data(), seconds.data(), nullptr};
        char* envp[] = {nullptr};
        pid_t pid = 0;
        // posix_spawn returns once the new program runs, so its /proc entry is complete.
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp) == 0) {
            m_pid = pid;
        }
    }
    ~SpawnedProgram() { stop(); }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    pid_t pid() const { return m_pid; }

    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

private:
    pid_t m_pid = 0;
};

}  // namespace testsupport
