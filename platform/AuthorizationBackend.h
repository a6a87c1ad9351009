// The ways a handle can obtain root rights on this system, behind one interface: root
// (the process already is root) and sudo (the invoking user's own credentials). The
// backend in force (Services.h) is taken when a handle is created.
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
#include "platform/Spawn.h"

namespace platform {

class PrivilegedHelperConnection;

// What one handle knows: what the program told it before the grant, and what the grant left.
struct AuthorizationSession {
    bool granted = false;
    std::optional<Credentials> credentials;  // kept (locked, wiped on free) where tools need them
    bool hasTicket = false;                  // sudo: a ticket was made, tools run with `sudo -n`
    // Who asks and the prompt's texts, as the program set them on the handle
    // (AuthorizationSetCredentialRequest), made when a prompt is to be shown; the backend
    // fills in the user name and the failed attempt for each question.
    std::function<CredentialRequest()> credentialRequest;
    // sudo: the privileged helper that runs the handle's tools, started for the first one
    // and ended with the handle (PrivilegedHelper.h); tried once.
    std::shared_ptr<PrivilegedHelperConnection> privilegedHelper;
    bool privilegedHelperTried = false;
};

class AuthorizationBackend {
public:
    virtual ~AuthorizationBackend() = default;
    // Grants the administrator right for `session`, with the credentials the program
    // offered (read from its environment once, by AuthorizationCopyRights, and usable as
    // given); without them the backend may ask through the CredentialPrompt port when
    // `flags` allow interaction.
    virtual OSStatus grant(AuthorizationSession& session, std::optional<Credentials> offered,
                           AuthorizationFlags flags) = 0;
    // Starts the tool with root rights; its process id goes to `pid`. Its standard output
    // and working folder are as `setup` says (Spawn.h). (The default is this declaration's,
    // for every backend alike.)
    virtual OSStatus execute(AuthorizationSession& session, const std::string& tool,
                             const std::vector<std::string>& arguments, pid_t& pid,
                             const spawn::ChildSetup& setup = {}) = 0;
    // Runs the tool with root rights and waits for it to end, calling the wait hook
    // meanwhile; its wait status (as waitpid() gives it) goes to `waitStatus`. The default
    // starts it with execute() and waits for that child.
    virtual OSStatus run(AuthorizationSession& session, const std::string& tool,
                         const std::vector<std::string>& arguments, int& waitStatus,
                         const spawn::ChildSetup& setup = {});
    // Called when the handle is freed with kAuthorizationFlagDestroyRights: drops what the
    // grant left behind outside the handle (sudo: the ticket).
    virtual void destroyRights(AuthorizationSession& /*session*/) {}
};

// The "username" and "password" items of an environment, each read with its own value
// length; absent unless both are there. The one reading of an environment's credentials:
// AuthorizationCopyRights hands its result to the backend.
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
// `helperPath` is the privileged helper program; empty: the one beside the main bundle's
// executable.
std::unique_ptr<AuthorizationBackend> makeSudoAuthorizationBackend(
    const std::string& sudoPath = "/usr/bin/sudo", const std::string& helperPath = {});

// The backend for a handle created now: the one in force (Services.h), by default root
// when the effective user is root, else sudo.
std::shared_ptr<AuthorizationBackend> authorizationBackend();

}  // namespace platform
