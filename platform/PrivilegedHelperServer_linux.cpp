// The privileged helper's loop: every request is checked (PrivilegedHelperProtocol.h)
// before anything runs, one tool runs at a time, and the helper ends with its channel.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/PrivilegedHelper.h"
#include "platform/PrivilegedHelperProtocol.h"
#include "platform/Process.h"
#include "platform/Services.h"

namespace platform {
namespace {

using privilegedhelper::Reply;
using privilegedhelper::Request;

// Runs the tool as the root backend starts one, and waits for it. What the start says (a
// tool that cannot be run) goes back in the reply rather than into this process's log.
Reply runRequest(const Request& request) {
    Reply reply;
    const ScopedServices collecting(
        {.logSink = [&reply](const std::string& message) { reply.messages.push_back(message); }});
    std::vector<std::string> argv{request.tool};
    argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
    pid_t pid = -1;
    reply.status = spawn::start(request.tool, argv, std::nullopt, pid,
                                {.outputFd = request.outputFd,
                                 .errorFd = request.errorFd,
                                 .workingFolderFd = request.workingFolderFd});
    if (reply.status != errAuthorizationSuccess) {
        return reply;
    }
    const std::optional<int> waitStatus = process::waitFor(pid, {}).waitStatus();
    if (!waitStatus) {
        reply.status = errAuthorizationInternal;
        return reply;
    }
    reply.waitStatus = *waitStatus;
    return reply;
}

}  // namespace

int servePrivilegedRequests(int channel) {
    const process::DefaultChildSignal defaultChildSignal;
    if (!privilegedhelper::sendMessage(channel, privilegedhelper::kGreeting)) {
        return 1;
    }
    for (;;) {
        std::optional<privilegedhelper::Received> received =
            privilegedhelper::receiveMessage(channel, privilegedhelper::kMaxRequestBytes);
        if (!received) {
            return 0;  // the uninstaller has let go of the channel
        }
        std::vector<int> fds;
        for (const UniqueFd& fd : received->fds) {
            fds.push_back(fd.get());
        }
        std::string why = "the request did not fit in a message";
        const std::optional<Request> request =
            received->truncated ? std::nullopt : privilegedhelper::decodeRequest(received->bytes, fds, &why);
        Reply reply;
        if (request) {
            reply = runRequest(*request);
        } else {
            reply.status = errAuthorizationToolExecuteFailure;
            reply.messages.push_back("The privileged helper refused a request: " + escapedForLog(why));
        }
        received->fds.clear();  // the tool has ended: its descriptors go
        if (!privilegedhelper::sendMessage(channel, privilegedhelper::encodeReply(reply))) {
            return 1;
        }
    }
}

}  // namespace platform
