// The application's delegate: reads the command line when it is made, starts the key
// poll once launching has finished, and runs the silent uninstallation or opens the
// wizard window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/SecureString.h"
#include "ui/Application.h"

class TsUninstallApplicationDelegate final : public ui::ApplicationDelegate {
public:
    TsUninstallApplicationDelegate();  // reads the command line
    ~TsUninstallApplicationDelegate() override = default;

    void parseParameters();
    void applicationDidFinishLaunching() override;
    void uninstallProductWithoutUI();
    void uninstallProductWithUI();
    void pollEventChanged();

    bool isSilent = false;
    bool savePreferences = false;
    uint64_t prevEvent = 0;  // serial number of the last event the key poll saw
    std::optional<std::string> userName;
    std::optional<platform::SecureString> password;
};
