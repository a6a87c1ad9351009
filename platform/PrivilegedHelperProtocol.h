// What passes between the sudo backend and the privileged helper (TsPrivilegedHelper), the
// small program of the bundle that sudo starts once per handle and that then runs every
// privileged tool of that handle: one request per tool run (its path, its words and the
// descriptors it works with, which travel beside the bytes), one reply with its wait
// status. The helper runs as root, so this is where every request is checked, by the
// same code in both programs: a tool of the fixed table only, bounded words, descriptors
// of the kinds that their places take.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Authorization.h"
#include "platform/FileDescriptor.h"

namespace platform::privilegedhelper {

// Its name in the bundle's Contents/MacOS, beside the uninstaller.
constexpr const char* kHelperName = "TsPrivilegedHelper";

// Every tool that the uninstaller runs with rights, and so every tool that the helper
// will run; anything else a backend runs through sudo itself.
constexpr std::array<std::string_view, 5> kTools = {"/bin/rm", "/bin/chown", "/usr/sbin/pkgutil",
                                                    "/usr/bin/test", "/usr/bin/realpath"};

// Bounds of one request: what a message of the channel carries whole.
constexpr size_t kMaxArguments = 1024;
constexpr size_t kMaxRequestBytes = 65536;
// Room for the reply: its numbers and the log messages of a tool that could not start.
constexpr size_t kMaxReplyBytes = 4096;

// Whether `path` is one of kTools, exactly as written there.
bool isTool(std::string_view path);

// Whether `fd` may be a tool's standard output or error: open for writing (a descriptor
// made with O_PATH writes nothing) and no folder.
bool isOutput(int fd);

// One tool run. The descriptors are the sender's (or, decoded, the receiver's copies); -1
// where the tool keeps the helper's own.
struct Request {
    std::string tool;
    std::vector<std::string> arguments;  // without the tool's name
    int workingFolderFd = -1;            // a folder, O_PATH will do
    int outputFd = -1;                   // open for writing
    int errorFd = -1;                    // open for writing
};

// A request as it travels: the bytes of one message and the descriptors beside them.
struct Message {
    std::string bytes;
    std::vector<int> fds;
};

// Absent, with `why`, for a request that the helper would refuse (the sender then runs
// the tool another way).
std::optional<Message> encodeRequest(const Request& request, std::string* why);

// The request of a message received with its descriptors (which stay the caller's);
// absent, with `why`, unless every check holds: the form, a tool of the table, the bounds,
// and each descriptor of the kind its place takes.
std::optional<Request> decodeRequest(std::string_view bytes, const std::vector<int>& fds, std::string* why);

// What the helper answers: the status of the start (errAuthorizationSuccess once the tool
// ran), the tool's wait status as waitpid() gave it, and the log messages of the start
// (a tool that could not be run), which the uninstaller logs as its own.
struct Reply {
    OSStatus status = errAuthorizationInternal;
    int waitStatus = -1;
    std::vector<std::string> messages;
};

std::string encodeReply(const Reply& reply);
std::optional<Reply> decodeReply(std::string_view bytes);

// The first message the helper sends, once it runs and listens.
constexpr std::string_view kGreeting = "TsPrivilegedHelper ready";

// One message on a packet socket with `fds` beside it; false when it could not go whole.
bool sendMessage(int socket, std::string_view bytes, const std::vector<int>& fds = {});

struct Received {
    std::string bytes;
    std::vector<UniqueFd> fds;  // close-on-exec
    bool truncated = false;     // the bytes or the descriptors did not fit: never to be used
};
// The next message, at most `maxBytes` of it; absent at the channel's end or on an error.
std::optional<Received> receiveMessage(int socket, size_t maxBytes);

}  // namespace platform::privilegedhelper
