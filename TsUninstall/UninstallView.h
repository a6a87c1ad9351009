// Page 2 of the wizard: runs the uninstallation for the wizard, shows activity while it
// runs and a failure text when it failed.
#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>

#include "TsUninstall/MultipleViewController.h"
#include "platform/Authorization.h"
#include "ui/Controls.h"

class UninstallView final : public MultipleViewController {
public:
    // What a run is: by default TsUninstallUtility::uninstallProductwithAuthorization.
    using UninstallFunction =
        std::function<int32_t(platform::AuthorizationRef* authorization, bool savePreferences)>;
    // Replaces the run for every page (tests script results); empty restores the default.
    static void setUninstallFunction(UninstallFunction function);

    UninstallView() : MultipleViewController("UninstallView") {}

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;
    void initializeTabSequence() override;

    // Runs the whole uninstallation and returns its result code unchanged.
    int32_t doUninstall(bool savePreferences, platform::AuthorizationRef* authorization);
    void UninstallFailed();
    void stopProgressBar();

    ui::ProgressIndicator* m_ProgressBar = nullptr;
    QLabel* m_ProgressText = nullptr;
};
