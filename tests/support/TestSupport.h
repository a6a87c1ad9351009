// Shared helpers for tests: a temporary folder that is removed afterwards, a capture of
// log lines, and small file writers.
#pragma once

#include <string>
#include <vector>

#include "platform/Services.h"

namespace testsupport {

// A fresh folder under the system's temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// Collects every log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    bool contains(const std::string& line) const;

private:
    std::vector<std::string> m_lines;
    platform::ScopedServices m_installed{
        {.logSink = [this](const std::string& line) { m_lines.push_back(line); }}};
};

// Writes `content` to `path`, making the parent folders.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);
void makeDirectories(const std::string& path);

// A started program's words as one shell command line: a word of plain characters as it
// is, any other quoted, so that the line reads as the words and runs as them.
std::string commandLine(const std::vector<std::string>& words);

// Sets an environment variable for the life of the object, restoring it after.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string* value);
    ScopedEnv(const std::string& name, const std::string& value) : ScopedEnv(name, &value) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};

}  // namespace testsupport
