// The ways a handle can obtain root rights on this system, behind one interface:
// root (the process already is root), sudo (the invoking user's own credentials), and a
// test backend that records the commands it is given. The process-wide choice is made
// when a handle is created; tests install their own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Authorization.h"
#include "platform/CredentialPrompt.h"

namespace platform {

// What one handle knows: what the program told it before the grant, and what the grant left.
struct AuthorizationSession {
    bool granted = false;
    std::optional<Credentials> credentials;  // kept (locked, wiped on free) where tools need them
    bool hasTicket = false;                  // sudo: a ticket was made, tools run with `sudo -n`
    // Who asks and the prompt's texts, as the program set them on the handle
    // (AuthorizationSetCredentialRequest); the backend fills in the user name and the
    // failed attempt for each question.
    CredentialRequest credentialRequest;
};

class AuthorizationBackend {
public:
    virtual ~AuthorizationBackend() = default;
    // Grants the administrator right for `session`, with the credentials that
    // `environment` carries (see credentialsFromEnvironment); without them the backend may
    // ask through the CredentialPrompt port when `flags` allow interaction.
    virtual OSStatus grant(AuthorizationSession& session, const AuthorizationEnvironment* environment,
                           AuthorizationFlags flags) = 0;
    // Starts the tool with root rights; its process id goes to `pid`. With `outputFd` >= 0
    // the tool's standard output is that descriptor, else ours. (The default is this
    // declaration's, for every backend alike.)
    virtual OSStatus execute(AuthorizationSession& session, const std::string& tool,
                             const std::vector<std::string>& arguments, pid_t& pid, int outputFd = -1) = 0;
    // Called when the handle is freed with kAuthorizationFlagDestroyRights: drops what the
    // grant left behind outside the handle (sudo: the ticket).
    virtual void destroyRights(AuthorizationSession& /*session*/) {}
};

// The "username" and "password" items of an environment, each read with its own value
// length; absent unless both are there.
std::optional<Credentials> credentialsFromEnvironment(const AuthorizationEnvironment* environment);

// The one check that every password passes before a backend uses it: false, with a log
// line that does not show it, when it holds a line feed, a carriage return or a NUL, so
// that it could not reach sudo (or a C string) whole. AuthorizationCopyRights refuses
// offered credentials that fail it; askForCredentials applies it to the person's answer.
bool passwordUsableAsGiven(std::string_view password);

// The person's answer to the CredentialPrompt port, through the same check.
struct PromptAnswer {
    std::optional<Credentials> credentials;  // absent: cancelled, nobody to ask, or refused
    bool refused = false;                    // an unusable password: counts as a wrong one
};
PromptAnswer askForCredentials(const CredentialRequest& request);

std::unique_ptr<AuthorizationBackend> makeRootAuthorizationBackend();
// `sudoPath` is the program run as sudo; tests give a stand-in that records its input.
std::unique_ptr<AuthorizationBackend> makeSudoAuthorizationBackend(
    const std::string& sudoPath = "/usr/bin/sudo");

// The backend for handles created from now on: the installed one, else root when the
// effective user is root, else sudo. Null restores the automatic choice.
void setAuthorizationBackend(std::shared_ptr<AuthorizationBackend> backend);
std::shared_ptr<AuthorizationBackend> authorizationBackend();

// Records every grant and command; answers with the statuses it is told. A recorded
// command is started as a real child that writes `outputFor(command)` to its standard
// output and exits with `exitStatusFor(command)` (or runs the tool itself, unprivileged,
// when `runTools` is set), so callers can read and wait for it. A negative
// `exitStatusFor` value -N makes the child die of signal N instead, so that a runner's
// handling of a killed tool can be tested.
class TestAuthorizationBackend final : public AuthorizationBackend {
public:
    struct Command {
        std::string tool;
        std::vector<std::string> arguments;
    };
    struct EnvironmentItem {
        std::string name;
        std::string value;  // test only: the bytes the item carried
        size_t valueLength = 0;
        uint32_t flags = 0;
    };
    struct Grant {
        bool hadEnvironment = false;
        std::vector<EnvironmentItem> environment;
        AuthorizationFlags flags = 0;
    };

    OSStatus grantStatus = errAuthorizationSuccess;
    OSStatus executeStatus = errAuthorizationSuccess;
    bool runTools = false;
    std::function<int(const Command&)> exitStatusFor;      // default: 0
    std::function<std::string(const Command&)> outputFor;  // default: nothing

    std::vector<Grant> grants;
    std::vector<Command> commands;

    OSStatus grant(AuthorizationSession& session, const AuthorizationEnvironment* environment,
                   AuthorizationFlags flags) override;
    OSStatus execute(AuthorizationSession& session, const std::string& tool,
                     const std::vector<std::string>& arguments, pid_t& pid, int outputFd) override;
};

}  // namespace platform
