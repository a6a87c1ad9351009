// The credential prompt port as a dialog: it names the program that asks, takes an
// administrator's user name (the current user's filled in) and password, and says so
// when the previous attempt failed, all in the words that the request carries. Cancel
// answers absent.
#pragma once

#include "platform/CredentialPrompt.h"

namespace ui {

class QtCredentialPrompt final : public platform::CredentialPrompt {
public:
    std::optional<platform::Credentials> ask(const platform::CredentialRequest& request) override;
};

}  // namespace ui
