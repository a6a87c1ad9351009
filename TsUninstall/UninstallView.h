// Page 2 of the wizard: runs the uninstallation for the wizard, shows activity while it
// runs and a failure text when it failed.
#pragma once

#include <QLabel>
#include <cstdint>

#include "TsUninstall/MultipleViewController.h"
#include "TsUninstall/TsUninstallService.h"
#include "platform/Authorization.h"
#include "ui/Controls.h"

class UninstallView final : public MultipleViewController {
public:
    // Runs the uninstallation through `service`, which must outlive the page.
    explicit UninstallView(TsUninstallService& service)
        : MultipleViewController("UninstallView"), m_service(service) {}

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;
    void initializeTabSequence() override;

    // Runs the whole uninstallation and returns its result code unchanged.
    int32_t doUninstall(bool savePreferences, platform::AuthorizationRef* authorization);
    void UninstallFailed();
    void stopProgressBar();

    ui::ProgressIndicator* m_ProgressBar = nullptr;
    QLabel* m_ProgressText = nullptr;

private:
    TsUninstallService& m_service;
};
