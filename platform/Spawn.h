// Starts a program as a child process without a shell, in a clean environment; Process.h
// waits for it. Shared by the authorization backends, which must never pass a secret
// through an argument list or the environment: a secret reaches the child only on its
// standard input.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Authorization.h"
#include "platform/FileDescriptor.h"

namespace platform::spawn {

// The whole environment a child gets.
constexpr const char* kCleanPath = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

// The most `input` may hold: it is written into the pipe before the child starts, so
// that the child can neither block us nor see more than these bytes.
constexpr size_t kMaxInput = 4096;

// Where a child's standard output goes and where it starts; -1 keeps ours.
struct ChildSetup {
    int outputFd = -1;
    int errorFd = -1;
    // An open folder (O_PATH will do) that becomes the child's working folder, so that a
    // relative name given to the tool is looked up from the folder that was checked, not
    // from a path resolved again.
    int workingFolderFd = -1;
    // The child's standard input when no input bytes are given (a channel that the child
    // serves); -1: /dev/null.
    int inputFd = -1;
};

// Starts `path` with `argv` (argv[0] included). With `input`, the child's standard input
// is a pipe that holds exactly those bytes and then ends; without, it is `setup.inputFd`
// or /dev/null. Its
// standard output, standard error and working folder are as `setup` says (-1: ours); no
// other descriptor is inherited. The process id goes to `pid`. A program that cannot be
// started gives errAuthorizationToolExecuteFailure (the child is already reaped then).
OSStatus start(const std::string& path, const std::vector<std::string>& argv,
               std::optional<std::string_view> input, pid_t& pid, const ChildSetup& setup = {});

// Where a tool's standard output and error are kept while it runs, so that what it says
// reaches our log as log lines rather than our streams: an anonymous file, which can never
// fill up and stop the tool as a pipe that nobody reads would.
class OutputCapture {
public:
    // Who may write to the file: `Writers::AnyProcess` (a tool that may leave a process
    // behind that still holds it, a helper that lives on) gets a file of its own;
    // `Writers::OneToolWaitedFor` (a tool of one process, ended before the capture ends)
    // gets the file that the last such capture of this thread left, emptied, instead of a
    // new one: nothing else can write to it any more.
    enum class Writers { AnyProcess, OneToolWaitedFor };
    explicit OutputCapture(Writers writers = Writers::AnyProcess);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    // -1 when no file could be made: the tool then writes where we do.
    int fd() const { return m_fd.get(); }
    // What the tool wrote, as it stands; absent when it is more than `limit` bytes or
    // cannot be read.
    std::optional<std::string> bytes(size_t limit) const;
    // What the tool wrote, line by line, at most `limit` bytes of it.
    std::vector<std::string> lines(size_t limit = 65536) const;
    // Each line as a log line, "NAME: line", escaped as every logged value is; the lines.
    std::vector<std::string> log(const std::string& name) const;

private:
    UniqueFd m_fd;
    Writers m_writers;
};

}  // namespace platform::spawn
