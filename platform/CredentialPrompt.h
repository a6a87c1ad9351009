// Port: asks the person at the machine for an administrator's user name and password.
// The wizard shows a dialog; silent mode asks on the terminal with echo off.
#pragma once

#include <optional>
#include <string>

#include "platform/SecureString.h"

namespace platform {

struct Credentials {
    std::string userName;
    SecureString password;
};

struct CredentialRequest {
    std::string programName;      // who asks, shown to the user
    std::string defaultUserName;  // filled in
    bool previousAttemptFailed = false;
};

class CredentialPrompt {
public:
    virtual ~CredentialPrompt() = default;
    // Absent when the user cancels or when nobody can be asked.
    virtual std::optional<Credentials> ask(const CredentialRequest& request) = 0;
};

// Asks on the controlling terminal (/dev/tty) with echo off; absent without a terminal.
class TerminalCredentialPrompt final : public CredentialPrompt {
public:
    std::optional<Credentials> ask(const CredentialRequest& request) override;
};

// The prompt in force (Services.h): the terminal one unless another is installed.
CredentialPrompt& credentialPrompt();

}  // namespace platform
