#include "TsUninstall/OptionsView.h"

#include "TsUninstall/Localized.h"

void OptionsView::connectFields(ui::Nib& nib) {
    m_chkboxPreferences = nib.field<QCheckBox>("m_chkboxPreferences");
    optionsviewText1 = nib.field<QLabel>("optionsviewText1");
    optionsviewText2 = nib.field<QLabel>("optionsviewText2");
}

void OptionsView::awakeFromNib() {
    optionsviewText1->setText(localized("IDS_OPTIONSVIEW_1"));
    optionsviewText2->setText(localized("IDS_OPTIONSVIEW_2"));
    m_chkboxPreferences->setText(localized("IDS_OPTIONSVIEW_CHECKBOX"));
    describe(m_chkboxPreferences, m_chkboxPreferences->text(), "IDS_A11Y_KEEP_DESC");
    initializeTabSequence();
}

void OptionsView::initializeTabSequence() {
    m_controlTabSequence.emplace(std::vector<QWidget*>{m_chkboxPreferences});
}

bool OptionsView::SavePreferences() const {
    return m_chkboxPreferences != nullptr && m_chkboxPreferences->checkState() == Qt::Checked;
}
