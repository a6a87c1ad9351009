// A command line as the process's own argv holds it: writable strings behind the
// program's path, alive as long as the object, so that what the program wipes in them
// (a password) can be looked at afterwards.
#pragma once

#include <string>
#include <vector>

#include "platform/ProcessInfo.h"

namespace testsupport {

class CommandLine {
public:
    explicit CommandLine(
        const std::vector<std::string>& arguments,
        const std::string& program = "/Applications/Tessarin 2019/U.app/Contents/MacOS/TsUninstall") {
        m_storage.push_back(program);
        m_storage.insert(m_storage.end(), arguments.begin(), arguments.end());
        for (std::string& word : m_storage) {
            m_pointers.push_back(word.data());
        }
        m_pointers.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(m_storage.size()); }
    char** argv() { return m_pointers.data(); }
    // Makes these the process's arguments (platform::ProcessInfo), as the start does.
    void install() { platform::ProcessInfo::setArguments(argc(), argv()); }

private:
    std::vector<std::string> m_storage;
    std::vector<char*> m_pointers;
};

}  // namespace testsupport
