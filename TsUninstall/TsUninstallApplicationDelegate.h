// The application's delegate: reads the command line when it is made (UninstallCommand),
// starts the key poll once launching has finished, and runs the silent uninstallation or
// opens the wizard window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QVariantMap>

#include "TsUninstall/UninstallCommand.h"
#include "platform/Services.h"
#include "ui/Application.h"
#include "ui/QtCredentialPrompt.h"
#include "ui/Window.h"

class TsUninstallApplicationDelegate final : public ui::ApplicationDelegate {
public:
    TsUninstallApplicationDelegate();  // reads the command line
    // The command line as it was read when the delegate was made.
    const UninstallCommand& command() const { return m_command; }
    ~TsUninstallApplicationDelegate() override;

    void applicationDidFinishLaunching() override;
    // The silent job (UninstallCommand), with the wizard's dialog to ask in where a window
    // may be opened; then the application ends.
    void uninstallProductWithoutUI();
    // -dryrun: prints the plan on stdout, changes nothing; then the application ends.
    void printPlanAndTerminate();
    // The process's exit status: 0 unless -exitstatus asks for the outcome's (UninstallPlan.h).
    int exitStatus() const override { return m_exitStatus; }
    void uninstallProductWithUI();
    void pollEventChanged();
    // The About command of the application menu: shows the standard About panel.
    void onAboutMenuClicked(QObject* sender);

    // What the About panel shows: the uninstaller's version text, name, icon and copyright.
    static QVariantMap aboutPanelOptions();
    // Gives `window` the application menu with its About command.
    void installApplicationMenu(ui::Window* window);

    uint64_t prevEvent = 0;  // serial number of the last event the key poll saw
    std::unique_ptr<ui::WindowController> mainUninstallController;

private:
    UninstallCommand m_command;  // the options of this run, and the runs without a window
    int m_exitStatus = 0;
    ui::QtCredentialPrompt m_credentialPrompt;  // asks for the administrator while the wizard runs
    std::optional<platform::ScopedServices> m_wizardServices;  // the prompt and the wait hook, meanwhile
};
