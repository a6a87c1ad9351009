#include "platform/Log.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/FileDescriptor.h"
#include "platform/Services.h"
#include "platform/WallClock.h"

namespace platform {
namespace {

// "YYYY-MM-DD HH:MM:SS.mmm ": the local time is formatted once a second, as the lines of a
// run come many to the second; the milliseconds are written for each line.
void appendTimestamp(std::string& line) {
    const auto now = wallClockNow();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    thread_local std::time_t formattedSecond = -1;
    thread_local char formatted[32];
    thread_local size_t formattedLength = 0;
    if (seconds != formattedSecond) {
        std::tm local{};
        localtime_r(&seconds, &local);
        formattedLength = std::strftime(formatted, sizeof formatted, "%Y-%m-%d %H:%M:%S", &local);
        formattedSecond = seconds;
    }
    line.append(formatted, formattedLength);
    const auto ms = static_cast<int>(millis < 0 ? 0 : millis);
    const char fraction[] = {'.', static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                             static_cast<char>('0' + ms % 10), ' '};
    line.append(fraction, sizeof fraction);
}

// Counts the forks after which this process is a child, whose process and thread ids are
// new; a thread's ids are looked up again when it has changed.
std::atomic<unsigned> g_forks{0};

// "TsUninstall[pid:tid] " of the calling thread, asked of the kernel once per thread and
// fork, not for each line. Kept in a plain buffer: a thread-local string would have its
// destructor registered for every thread that logs.
std::string_view processTag() {
    static const bool watchingForks = [] {
        pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)watchingForks;
    thread_local unsigned taggedAt = ~0u;
    // "TsUninstall[", two ids of at most 20 characters each, ":" and "] ".
    thread_local char tag[64];
    thread_local size_t tagLength = 0;
    const unsigned forks = g_forks.load(std::memory_order_relaxed);
    if (taggedAt != forks) {
        constexpr std::string_view kName = "TsUninstall[";
        char* at = std::copy(kName.begin(), kName.end(), tag);
        at = std::to_chars(at, at + 20, static_cast<long>(getpid())).ptr;
        *at++ = ':';
        at = std::to_chars(at, at + 20, static_cast<long>(syscall(SYS_gettid))).ptr;
        *at++ = ']';
        *at++ = ' ';
        tagLength = static_cast<size_t>(at - tag);
        taggedAt = forks;
    }
    return std::string_view(tag, tagLength);
}

// The system log's connection is made once, at the first line. Where nothing listens
// (no syslog daemon, a sandbox), syslog() would try to connect again for every line.
bool systemLogReachable() {
    static const bool reachable = [] {
        // Where no socket lies at the log's path (a sandbox, a container) no connection can
        // be made: that one look spares making and closing two sockets.
        struct stat entry {};
        if (stat(_PATH_LOG, &entry) != 0 || !S_ISSOCK(entry.st_mode)) {
            return false;
        }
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
    std::string line;
    line.reserve(text.size() + 64);
    appendTimestamp(line);
    line += processTag();
    line += text;
    line += '\n';
    // The whole line in one write, so that the lines of threads and processes do not mix.
    (void)writeAll(STDERR_FILENO, line);
    if (systemLogReachable()) {
        syslog(LOG_NOTICE, "%s", text.c_str());
    }
}

}  // namespace platform
