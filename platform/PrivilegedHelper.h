// The privileged helper, both ends: the connection through which the sudo backend has a
// handle's tools run (sudo started once for the handle instead of once per tool), and the
// loop that the helper program runs as root on the other end. The helper runs a tool of
// its table exactly as the root backend does (spawn::start: the same clean environment,
// the working folder and outputs that the request hands over) and answers its wait status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Authorization.h"
#include "platform/FileDescriptor.h"
#include "platform/Spawn.h"

namespace platform {

class PrivilegedHelperConnection {
public:
    // How long sudo and the helper may take to answer that the helper runs.
    static constexpr std::chrono::seconds kStartLimit{30};

    // Copies the helper program at `helperPath` (a regular file that only root or this user
    // may change, never through a link) into a fresh private folder, so that nobody else
    // can swap what sudo runs, and starts the copy with `sudo -n` on the ticket the handle
    // holds, its standard input the channel. Absent, with `why`, when the helper is not
    // trustworthy, or sudo or the helper did not start and answer.
    static std::unique_ptr<PrivilegedHelperConnection> start(const std::string& sudoPath,
                                                             const std::string& helperPath, std::string* why);

    // Ends the channel: the helper sees its end and ends, and sudo with it; then sudo is reaped.
    ~PrivilegedHelperConnection();
    PrivilegedHelperConnection(const PrivilegedHelperConnection&) = delete;
    PrivilegedHelperConnection& operator=(const PrivilegedHelperConnection&) = delete;

    // Runs `tool` with `arguments` through the helper and waits for it, calling the wait hook
    // meanwhile; its wait status goes to `waitStatus`. A setup descriptor of -1 stands for
    // ours (our working folder, standard output or error), as it does for a tool we start.
    // Absent when the request is not one for the helper (a tool outside its table, words
    // beyond its bounds) or the channel has ended before it was sent: nothing ran then.
    std::optional<OSStatus> run(const std::string& tool, const std::vector<std::string>& arguments,
                                const spawn::ChildSetup& setup, int& waitStatus);

    // Whether the channel still holds; once broken, it stays so.
    bool usable() const { return m_channel.valid(); }

private:
    PrivilegedHelperConnection(UniqueFd channel, pid_t sudo);
    void endChannel();

    UniqueFd m_channel;
    pid_t m_sudo = -1;
};

// The helper's side: answers greeting first, then each request on `channel` (its standard
// input) in turn until the channel ends. Returns the helper's exit status.
int servePrivilegedRequests(int channel);

}  // namespace platform
