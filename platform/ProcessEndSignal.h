// A FIFO that tells another program when this process has ended: the process keeps a
// write end open until its very end, so a reader's read returns end-of-file exactly then,
// without polling. The first line in it carries a message for that reader.
#pragma once

#include <string>

namespace platform {

class ProcessEndSignal {
public:
    // Makes a FIFO at `path` (mode 0600; whatever was there is removed first), opens it
    // for the rest of the process's life, never passing it to a started program, and writes
    // `line` and a line feed into it. No on failure, with `reason` (when given) saying why.
    // `line` must hold no line feed.
    static bool publish(const std::string& path, const std::string& line, std::string* reason);
    // One more line into the FIFO that `publish` made at `path`, for the reader to find
    // before the end-of-file; no when it holds a line feed or there is no such FIFO.
    static bool append(const std::string& path, const std::string& line);
};

}  // namespace platform
