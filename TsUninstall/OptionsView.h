// Page 1 of the wizard: the choice to keep the user's personal settings, and what the
// uninstallation will remove with that choice, behind a disclosure button.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include "TsUninstall/MultipleViewController.h"

class OptionsView final : public MultipleViewController {
public:
    OptionsView() : MultipleViewController("OptionsView") {}

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;
    void initializeTabSequence() override;

    // Whether the user chose to keep the personal settings: the check box is on.
    bool SavePreferences() const;

    // Fills the list with the plan for the choice as it is now: the same plan that -dryrun
    // prints, one row per item, the action in words.
    void refreshPlan();
    // The wizard shows the page (again): an open plan is made afresh.
    void pageShown();

    QCheckBox* m_chkboxPreferences = nullptr;
    QLabel* optionsviewText1 = nullptr;
    QLabel* optionsviewText2 = nullptr;
    QToolButton* m_planToggle = nullptr;  // "Show what will be removed"
    QListWidget* m_planList = nullptr;    // read-only, scrolls; shown while the toggle is on

private:
    void showPlan(bool shown);
};
