// The wall clock as std::chrono::system_clock gives it, read straight from the C library:
// system_clock::now() lies in the C++ library's code, whose page a headless start would
// map for this call alone.
#pragma once

#include <time.h>

#include <chrono>

namespace platform {

// What std::chrono::system_clock::now() returns: CLOCK_REALTIME, in the clock's units.
inline std::chrono::system_clock::time_point wallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

}  // namespace platform
