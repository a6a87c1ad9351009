// Page 0 of the wizard: what the uninstaller does, in three paragraphs.
#pragma once

#include <QLabel>

#include "TsUninstall/MultipleViewController.h"

class OverviewView final : public MultipleViewController {
public:
    OverviewView() : MultipleViewController("OverviewView") {}

    void connectFields(ui::Nib& nib) override;
    void awakeFromNib() override;
    void initializeTabSequence() override;

    QLabel* overviewText = nullptr;
};
