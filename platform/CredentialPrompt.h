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

// The words of a credential dialog, in the language of the person asked. The program
// that asks supplies them from its own strings; nothing here knows the program.
struct CredentialTexts {
    std::string heading;  // the first line, naming the program
    std::string explanation;
    std::string failure;  // shown after a wrong name or password
    std::string userNameLabel;
    std::string passwordLabel;
    std::string okButton;
    std::string cancelButton;
};

struct CredentialRequest {
    std::string programName;  // who asks: the dialog's title, the terminal prompt's first line
    CredentialTexts texts;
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
