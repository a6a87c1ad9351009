/*
 * Gives tests folders, files, log lines and environment variables to work with, and lets
 * destructors put back what was changed. A temporary folder that can't be made is reported as a
 * non-fatal failure, so the test runs on with an empty path.
 */
#include "support/TestSupport.h"

#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs this writable string, and its
    // result points into it.
    std::string pattern = (std::filesystem::temp_directory_path() / "ts-test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder";
        return;
    }
    // Canonical, so that paths compare equal to what the code under test computes.
    m_path = std::filesystem::canonical(made).string();
}

TempDir::~TempDir() {
    if (m_path.empty()) {
        return;
    }
    std::error_code error;
    // Folders made read-only by a test must be removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // is_directory follows links, so links are excluded: changing permissions through one
        // would reach a folder outside this tree. The rights are added before the iterator steps
        // into the folder, which lets it list one that was closed.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

LogCapture::LogCapture() = default;

LogCapture::~LogCapture() = default;

// Matches a whole line exactly; part of a line is not found.
bool LogCapture::contains(const std::string& line) const {
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

void makeDirectories(const std::string& path) {
    std::filesystem::create_directories(path);
}

void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

std::string commandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        // An empty word must be quoted too, or it would vanish from the line and shift the words
        // after it.
        const bool plain = !word.empty() && word.find_first_not_of(
                                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_/.,:=+-@%") == std::string::npos;
        line += (line.empty() ? "" : " ") + (plain ? word : platform::shell::quote(word));
    }
    return line;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A null value removes the variable. The old value is copied first, since setenv may invalidate
// the pointer from getenv.
ScopedEnv::ScopedEnv(const std::string& name, const std::string* value) : m_name(name) {
    if (const char* old = std::getenv(name.c_str())) {
        m_hadValue = true;
        m_oldValue = old;
    }
    if (value != nullptr) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    // The flag tells a variable that was set but empty from one that was absent. Objects for the
    // same name must end in reverse order to restore the first value.
    if (m_hadValue) {
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

}  // namespace testsupport
