#include "platform/Log.h"

#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/Services.h"

namespace platform {
namespace {

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[40];
    const size_t used = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buffer + used, sizeof buffer - used, ".%03lld", static_cast<long long>(millis));
    return buffer;
}

}  // namespace

void log(std::string_view message) {
    services()->logSink(std::string(message));
}

void writeToSystemLog(const std::string& text) {
    const std::string line = timestamp() + " TsUninstall[" + std::to_string(getpid()) + ":" +
                             std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    static const bool opened = [] {
        openlog("TsUninstall", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    syslog(LOG_NOTICE, "%s", text.c_str());
}

}  // namespace platform
