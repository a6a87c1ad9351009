// Page 2 of the wizard: runs the uninstallation for the wizard, shows activity while it
// runs and a failure text when it failed.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <cstdint>
#include <string>

#include "TsUninstall/MultipleViewController.h"
#include "TsUninstall/TsUninstallService.h"
#include "TsUninstall/UninstallPlan.h"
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

    // Runs the whole uninstallation and returns its result code unchanged; the page keeps
    // the run's record for its failure display.
    int32_t doUninstall(bool savePreferences, platform::AuthorizationRef* authorization);
    // The failure display: that nothing was changed, or what is left and why (the items of
    // the run's record that are still on the machine), with a button that saves that list
    // as the report.
    void UninstallFailed();
    void stopProgressBar();
    // Whether the last run changed anything on the machine.
    bool lastRunChangedSomething() const;
    // Writes the report of the last run to `path`; false (with a log line) when it could not.
    bool saveLeftList(const std::string& path) const;

    ui::ProgressIndicator* m_ProgressBar = nullptr;
    QLabel* m_ProgressText = nullptr;
    QLabel* m_ProgressDetail = nullptr;       // "n of N: the item", while a run goes
    QListWidget* m_leftList = nullptr;        // what is left, after a failed run
    QPushButton* m_saveListButton = nullptr;  // saves that list as the report

private:
    void onClickSaveList();
    // The bar and the line under it for `done` items of the plan carried out.
    void showProgress(size_t done);

    TsUninstallService& m_service;
    UninstallRecord m_record;
    std::vector<std::string> m_planned;  // the items of the run's plan, in the run's order
    bool m_savePreferences = false;
    std::chrono::system_clock::time_point m_started;
    std::chrono::system_clock::time_point m_ended;
};
