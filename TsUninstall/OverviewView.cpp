/*
 * Fills the page's title and its single label, putting the product's name into texts from the
 * strings table. connectFields has to find the label before awakeFromNib writes to it.
 */
#include "TsUninstall/OverviewView.h"

#include "TsUninstall/Localized.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Format.h"

void OverviewView::connectFields(ui::Nib& nib) {
    overviewText = nib.field<QLabel>("overviewText");
    if (auto* title = nib.root()->findChild<QLabel*>("pageTitle")) {
        title->setText(localizedFormat("IDS_OVERVIEW_TITLE", TsUninstallUtility::getProductInstallName()));
    }
}

void OverviewView::awakeFromNib() {
    const std::string name = TsUninstallUtility::getProductInstallName();
    const std::string t1 =
        platform::format(TsUninstallUtility::getLocalizedStringforKey("IDS_OVERVIEW_1"), {name, name});
    const std::string t2 =
        platform::format(TsUninstallUtility::getLocalizedStringforKey("IDS_OVERVIEW_2"), {name});
    const std::string t3 = TsUninstallUtility::getLocalizedStringforKey("IDS_OVERVIEW_3");
    overviewText->setText(QString::fromStdString(platform::format("%@\n\n%@\n\n%@", {t1, t2, t3})));
    initializeTabSequence();
}

void OverviewView::initializeTabSequence() {
    // An empty list, not an absent one: controlTabSequence() then returns a valid pointer, telling
    // a loaded page without controls of its own from one not yet loaded.
    m_controlTabSequence.emplace();
}
