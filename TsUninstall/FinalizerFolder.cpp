#include "TsUninstall/FinalizerFolder.h"

#include <cstdlib>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/ProcessEndSignal.h"
#include "platform/ProcessInfo.h"
#include "platform/ProcessTable.h"
#include "platform/Shell.h"

namespace {

// The folder of one run's finalizer scripts, in the private temporary folder.
constexpr const char* kFolderPrefix = "TsUninstall.";
// Beside the deployed scripts, where bootstrap.sh looks for it.
constexpr const char* kSignalName = "tsremwatch.fifo";
// Where bootstrap.sh leaves the watcher's process id.
constexpr const char* kWatcherPidName = "tsremwatch.pid";
// The finalizer's whole environment, but the language.
constexpr const char* kFinalizerPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
// bootstrap.sh only starts the watcher and returns; one that takes longer is stuck.
constexpr const char* kFinalizerStartSeconds = "10";

// The finalizer's words: the deployed script started directly (it must be executable), in
// a fixed environment that keeps nothing of the caller's but the language, and given up on
// when it does not return in time.
std::vector<std::string> finalizerWords(const std::string& script, const std::string& productDirectory,
                                        const std::string& bundle) {
    std::vector<std::string> words{"/usr/bin/env", "-i", kFinalizerPath};
    if (const char* language = std::getenv("LANG"); language != nullptr && language[0] != '\0') {
        words.push_back(std::string("LANG=") + language);
    }
    words.insert(words.end(),
                 {"/usr/bin/timeout", "-k", "2", kFinalizerStartSeconds, script,
                  std::to_string(platform::ProcessInfo::processIdentifier()), productDirectory, bundle});
    return words;
}

}  // namespace

bool FinalizerFolder::make() {
    m_path = platform::FileManager::makePrivateFolder(kFolderPrefix);
    return !m_path.empty();
}

std::string FinalizerFolder::scriptPath(const std::string& scriptName) const {
    return m_path.empty() ? std::string() : platform::path::appendingComponent(m_path, scriptName);
}

bool FinalizerFolder::publishProductBundle(const std::string& realProductBundle) const {
    std::string why;
    if (!platform::ProcessEndSignal::publish(platform::path::appendingComponent(m_path, kSignalName),
                                             realProductBundle, &why)) {
        platform::log("Error:No finalizer starts: %@", {why});
        return false;
    }
    return true;
}

std::optional<std::string> FinalizerFolder::startFinalizer(const std::string& script,
                                                           const std::string& productDirectory,
                                                           const std::string& bundle) const {
    const int waitStatus = platform::shell::run(finalizerWords(script, productDirectory, bundle));
    if (waitStatus == -1) {
        return std::string("the finalizer did not start (it could not be started)");
    }
    const platform::process::ExitStatus status = platform::process::ExitStatus::fromWaitStatus(waitStatus);
    if (status.exitedWith(0)) {
        return std::nullopt;
    }
    if (status.kind() == platform::process::ExitStatus::Kind::Exited) {
        return "the finalizer did not start (status " + std::to_string(status.code()) + ")";
    }
    return std::string("the finalizer did not start (it was killed)");
}

std::optional<FinalizerProcess> FinalizerFolder::watcher() const {
    const std::optional<std::string> text =
        platform::FileManager::contentsAtPath(platform::path::appendingComponent(m_path, kWatcherPidName));
    const int pid = text ? std::atoi(text->c_str()) : 0;
    const std::optional<uint64_t> started = pid > 0 ? platform::ProcessTable::startTime(pid) : std::nullopt;
    if (!started) {
        return std::nullopt;
    }
    return FinalizerProcess{pid, *started, platform::path::appendingComponent(m_path, kSignalName)};
}

void FinalizerFolder::remove() {
    if (!m_path.empty()) {
        (void)platform::FileManager::removeItem(m_path);
    }
}
