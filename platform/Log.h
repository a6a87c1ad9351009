// The system log: one line per call on stderr, stamped with time, process and thread,
// and the message to syslog. Each message goes to the log sink in force (Services.h).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// Writes `message` as it stands; it is never used as a format.
void log(std::string_view message);

// Writes the fixed `fmt` with its "%@" and "%s" placeholders filled by `values` in order
// (platform::format), each value escaped (escapedForLog), so that no path, name or version
// can end a line early or forge one.
void log(std::string_view fmt, std::initializer_list<std::string_view> values);

// `value` with its control characters written as escapes: \n, \r, \t, and \xHH for the
// other C0 controls and DEL, \u00HH for the C1 controls. Everything else is unchanged.
std::string escapedForLog(std::string_view value);

// The real sink: the stamped line on stderr and the message to syslog.
void writeToSystemLog(const std::string& message);

}  // namespace platform
