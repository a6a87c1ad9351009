// The uninstaller's end of the privileged helper: started once through sudo, then one
// request and one reply per tool run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/PrivilegedHelper.h"
#include "platform/PrivilegedHelperProtocol.h"
#include "platform/Process.h"
#include "platform/WaitHook.h"

namespace platform {
namespace {

constexpr int kWaitHookIntervalMs = 20;

// Waits until `channel` has a message or has ended, calling the wait hook meanwhile, for
// at most `limit` when one is given; false when the time ran out.
bool awaitMessage(int channel, std::optional<std::chrono::milliseconds> limit) {
    const auto until = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
    const bool hook = hasWaitHook();
    for (;;) {
        int timeout = hook ? kWaitHookIntervalMs : -1;
        if (limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeout = static_cast<int>(timeout < 0 ? left.count() : std::min<long>(timeout, left.count()));
        }
        pollfd entry{channel, POLLIN, 0};
        if (poll(&entry, 1, timeout) > 0) {
            return true;
        }
        if (hook) {
            runWaitHook();
        }
    }
}

// Ours, when it can be a tool's output; else none, and the tool writes where the helper does.
int ourOutput(int given, int standard) {
    if (given >= 0) {
        return given;
    }
    return privilegedhelper::isOutput(standard) ? standard : -1;
}

}  // namespace

PrivilegedHelperConnection::PrivilegedHelperConnection(UniqueFd channel, pid_t sudo)
    : m_channel(std::move(channel)), m_sudo(sudo) {}

PrivilegedHelperConnection::~PrivilegedHelperConnection() {
    endChannel();
}

void PrivilegedHelperConnection::endChannel() {
    m_channel.reset();
    if (m_sudo > 0) {
        const process::DefaultChildSignal defaultChildSignal;
        (void)process::waitFor(m_sudo, {});
        m_sudo = -1;
    }
}

std::unique_ptr<PrivilegedHelperConnection> PrivilegedHelperConnection::start(const std::string& sudoPath,
                                                                              const std::string& helperPath,
                                                                              std::string* why) {
    const auto fail = [why](const std::string& reason) {
        *why = reason;
        return nullptr;
    };
    // The copy that sudo runs lies where only this user can reach it; it goes once the
    // helper runs, and in every other case.
    const std::string folder = FileManager::makePrivateFolder("ts-helper-");
    if (folder.empty()) {
        return fail("no private folder for the helper's copy");
    }
    struct RemovedAtEnd {
        std::string path;
        ~RemovedAtEnd() { (void)FileManager::removeItem(path); }
    } const copyFolder{folder};
    const std::string copy = path::appendingComponent(folder, privilegedhelper::kHelperName);
    std::string reason;
    if (!FileManager::copyItem(helperPath, copy, &reason)) {
        return fail(reason);
    }

    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return fail("no channel for the helper");
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    const spawn::OutputCapture said;
    pid_t pid = -1;
    const process::DefaultChildSignal defaultChildSignal;
    if (spawn::start(sudoPath, {sudoPath, "-n", "--", copy}, std::nullopt, pid,
                     {.outputFd = said.fd(), .errorFd = said.fd(), .inputFd = theirs.get()}) !=
        errAuthorizationSuccess) {
        return fail("sudo could not be started");
    }
    theirs.reset();  // sudo and the helper hold it now: the channel ends when they do
    std::unique_ptr<PrivilegedHelperConnection> connection(
        new PrivilegedHelperConnection(std::move(ours), pid));
    const bool answered = awaitMessage(connection->m_channel.get(), kStartLimit);
    const std::optional<privilegedhelper::Received> greeting =
        answered
            ? privilegedhelper::receiveMessage(connection->m_channel.get(), privilegedhelper::kMaxReplyBytes)
            : std::nullopt;
    if (!greeting || greeting->truncated || greeting->bytes != privilegedhelper::kGreeting) {
        if (!answered) {
            (void)kill(pid, SIGTERM);  // sudo passes it on to the helper
        }
        connection->endChannel();
        const std::vector<std::string> lines = said.lines();
        return fail(!answered       ? "the helper did not answer in time"
                    : lines.empty() ? "the helper did not start"
                                    : lines.front());
    }
    return connection;
}

std::optional<OSStatus> PrivilegedHelperConnection::run(const std::string& tool,
                                                        const std::vector<std::string>& arguments,
                                                        const spawn::ChildSetup& setup, int& waitStatus) {
    if (!m_channel.valid()) {
        return std::nullopt;
    }
    // The tool starts where a tool that we start would: in our working folder, writing to
    // our standard output and error, unless the setup says otherwise.
    UniqueFd here;
    privilegedhelper::Request request{tool, arguments, setup.workingFolderFd,
                                      ourOutput(setup.outputFd, STDOUT_FILENO),
                                      ourOutput(setup.errorFd, STDERR_FILENO)};
    if (request.workingFolderFd < 0) {
        here.reset(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        request.workingFolderFd = here.get();
    }
    std::string why;
    const std::optional<privilegedhelper::Message> message = privilegedhelper::encodeRequest(request, &why);
    if (!message) {
        return std::nullopt;
    }
    if (!privilegedhelper::sendMessage(m_channel.get(), message->bytes, message->fds)) {
        log("The privileged helper has ended; privileged commands start sudo one by one");
        endChannel();
        return std::nullopt;
    }
    (void)awaitMessage(m_channel.get(), std::nullopt);
    const std::optional<privilegedhelper::Received> received =
        privilegedhelper::receiveMessage(m_channel.get(), privilegedhelper::kMaxReplyBytes);
    const std::optional<privilegedhelper::Reply> reply =
        received && !received->truncated ? privilegedhelper::decodeReply(received->bytes) : std::nullopt;
    if (!reply) {
        // The tool may have run: it counts as failed, and the next one starts sudo itself.
        log("The privileged helper has ended; privileged commands start sudo one by one");
        endChannel();
        return errAuthorizationToolExecuteFailure;
    }
    for (const std::string& line : reply->messages) {
        log("%@", {line});
    }
    waitStatus = reply->waitStatus;
    return reply->status;
}

}  // namespace platform
