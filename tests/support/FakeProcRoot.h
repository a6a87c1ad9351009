// A folder that the process scan reads in place of /proc while the object lives:
// "<pid>/exe" links to whatever path a test names.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ProcessTable.h"
#include "support/TestSupport.h"

namespace testsupport {

class FakeProcRoot {
public:
    FakeProcRoot() { platform::ProcessTable::setProcRootForTesting(m_dir.path()); }
    ~FakeProcRoot() { platform::ProcessTable::setProcRootForTesting(""); }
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

private:
    TempDir m_dir;
};

}  // namespace testsupport
