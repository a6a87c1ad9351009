// Page 1 of the wizard: the choice to keep the user's personal settings.
#pragma once

#include <QCheckBox>
#include <QLabel>

#include "TsUninstall/MultipleViewController.h"

class OptionsView final : public MultipleViewController {
public:
    OptionsView() : MultipleViewController("OptionsView") {}

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;
    void initializeTabSequence() override;

    // Whether the user chose to keep the personal settings: the check box is on.
    bool SavePreferences() const;

    QCheckBox* m_chkboxPreferences = nullptr;
    QLabel* optionsviewText1 = nullptr;
    QLabel* optionsviewText2 = nullptr;
};
