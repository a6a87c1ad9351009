// A folder that the process scan reads in place of /proc while the object lives:
// "<pid>/exe" links to whatever path a test names, and the entries of processes whose
// link may not be read.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Services.h"
#include "support/TestSupport.h"

namespace testsupport {

class FakeProcRoot {
public:
    FakeProcRoot() = default;
    FakeProcRoot(const FakeProcRoot&) = delete;
    FakeProcRoot& operator=(const FakeProcRoot&) = delete;

    // An entry named `name` (a process identifier, or anything else /proc may hold) whose
    // exe link points at `executable`; with an empty `executable` the entry has no link.
    void add(const std::string& name, const std::string& executable) const {
        const std::filesystem::path entry = std::filesystem::path(m_dir.path()) / name;
        std::filesystem::create_directories(entry);
        if (!executable.empty()) {
            std::filesystem::create_symlink(executable, entry / "exe");
        }
    }

    // Another user's process as a scan by someone else sees it: an `exe` that cannot be
    // read as a link (a plain file, which readlink refuses as /proc refuses the link), a
    // `cmdline` that starts with `argv0`, a `cwd` link to `workingFolder` unless that is
    // empty (as when it may not be read), and a `stat` line and a `comm` naming `commandName`.
    void addUnreadable(const std::string& name, const std::string& argv0, const std::string& workingFolder,
                       const std::string& commandName) const {
        const std::filesystem::path entry = std::filesystem::path(m_dir.path()) / name;
        std::filesystem::create_directories(entry);
        writeFile(entry / "exe", "");
        writeFile(entry / "cmdline", argv0 + '\0' + "600" + '\0');
        if (!workingFolder.empty()) {
            std::filesystem::create_symlink(workingFolder, entry / "cwd");
        }
        writeFile(entry / "stat", name + " (" + commandName + ") S 1 " + name + " " + name + " 0 -1\n");
        writeFile(entry / "comm", commandName + "\n");
    }

private:
    TempDir m_dir;
    platform::ScopedServices m_installed{{.procRoot = m_dir.path()}};
};

}  // namespace testsupport
