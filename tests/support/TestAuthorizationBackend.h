// The authorization backend that tests install in place of root and sudo.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/AuthorizationBackend.h"

namespace testsupport {

// Records every grant and command; answers with the statuses it is told. A recorded
// command is started as a real child that writes `outputFor(command)` to its standard
// output and exits with `exitStatusFor(command)` (or runs the tool itself, unprivileged,
// when `runTools` is set), so callers can read and wait for it. A negative
// `exitStatusFor` value -N makes the child die of signal N instead, so that a runner's
// handling of a killed tool can be tested.
class TestAuthorizationBackend final : public platform::AuthorizationBackend {
public:
    struct Command {
        std::string tool;
        std::vector<std::string> arguments;
        std::string workingFolder;  // where the tool was started; empty: ours
        // The arguments as paths from "/": a tool started in a folder of its own is given
        // "--" and a name relative to it, which comes back here joined to that folder.
        std::vector<std::string> absoluteArguments() const;
    };
    struct OfferedCredentials {
        std::string userName;
        std::string password;  // test only: the bytes the backend was given, in plain memory
    };
    struct Grant {
        std::optional<OfferedCredentials> offered;  // absent: the program offered none
        platform::AuthorizationFlags flags = 0;
    };

    platform::OSStatus grantStatus = platform::errAuthorizationSuccess;
    platform::OSStatus executeStatus = platform::errAuthorizationSuccess;
    bool runTools = false;
    std::function<int(const Command&)> exitStatusFor;      // default: 0
    std::function<std::string(const Command&)> outputFor;  // default: nothing

    std::vector<Grant> grants;
    std::vector<Command> commands;

    platform::OSStatus grant(platform::AuthorizationSession& session,
                             std::optional<platform::Credentials> offered,
                             platform::AuthorizationFlags flags) override;
    platform::OSStatus execute(platform::AuthorizationSession& session, const std::string& tool,
                               const std::vector<std::string>& arguments, pid_t& pid,
                               const platform::spawn::ChildSetup& setup) override;
};

}  // namespace testsupport
