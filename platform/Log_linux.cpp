/*
 * Hands each message to the sink held by services(), and provides the sink that writes to the
 * system. That one stamps the line, writes it to stderr and then passes the bare text to syslog if
 * its socket answered the first probe.
 */
#include "platform/Log.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/FileDescriptor.h"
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
    // Continues at the terminator strftime left, with milliseconds taken from the same clock
    // reading as the seconds.
    std::snprintf(buffer + used, sizeof buffer - used, ".%03lld", static_cast<long long>(millis));
    return buffer;
}

// The system log's connection is made once, at the first line. Where nothing listens
// (no syslog daemon, a sandbox), syslog() would try to connect again for every line.
bool systemLogReachable() {
    // The static is initialized once even when threads race here, and its result holds for the
    // rest of the process: a daemon started later is not noticed.
    static const bool reachable = [] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, _PATH_LOG, sizeof address.sun_path - 1);
        // Datagrams first, then a stream, as syslog() itself tries.
        const auto accepts = [&address](int type) {
            const UniqueFd probe(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
            return probe.valid() &&
                   connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        };
        if (!accepts(SOCK_DGRAM) && !accepts(SOCK_STREAM)) {
            return false;
        }
        // LOG_NDELAY connects now instead of at the first message. openlog() may keep the pointer
        // to the name, so it must stay valid, as a literal does.
        openlog("TsUninstall", LOG_PID | LOG_NDELAY, LOG_USER);
        return true;
    }();
    return reachable;
}

}  // namespace

void log(std::string_view message) {
    services()->logSink(std::string(message));
}

void writeToSystemLog(const std::string& text) {
    const std::string line = timestamp() + " TsUninstall[" + std::to_string(getpid()) + ":" +
                             std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] " + text + "\n";
    // One call for the whole line keeps lines of several threads from mixing within the stream.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (systemLogReachable()) {
        // The "%s" keeps percent signs in the text from being read as conversions.
        syslog(LOG_NOTICE, "%s", text.c_str());
    }
}

}  // namespace platform
