// The system log: one line per call on stderr, stamped with time, process and thread,
// and the message to syslog. Tests capture the messages through a sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes `message` as it stands; it is never used as a format.
void log(std::string_view message);

using LogSink = std::function<void(const std::string& message)>;

// Replaces the stderr/syslog output with `sink` (an empty sink restores it).
void setLogSink(LogSink sink);

}  // namespace platform
