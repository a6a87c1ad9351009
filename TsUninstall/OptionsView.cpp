#include "TsUninstall/OptionsView.h"

#include "TsUninstall/Localized.h"
#include "TsUninstall/PlanWords.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallPlan.h"

void OptionsView::connectFields(ui::Nib& nib) {
    m_chkboxPreferences = nib.field<QCheckBox>("m_chkboxPreferences");
    optionsviewText1 = nib.field<QLabel>("optionsviewText1");
    optionsviewText2 = nib.field<QLabel>("optionsviewText2");
    m_planToggle = nib.field<QToolButton>("m_planToggle");
    m_planList = nib.field<QListWidget>("m_planList");
}

void OptionsView::awakeFromNib() {
    optionsviewText1->setText(localized("IDS_OPTIONSVIEW_1"));
    optionsviewText2->setText(localized("IDS_OPTIONSVIEW_2"));
    m_chkboxPreferences->setText(localized("IDS_OPTIONSVIEW_CHECKBOX"));
    describe(m_chkboxPreferences, m_chkboxPreferences->text(), "IDS_A11Y_KEEP_DESC");
    m_planToggle->setText(localized("IDS_PLAN_SHOW"));
    m_planToggle->setAccessibleName(localized("IDS_PLAN_SHOW"));
    m_planToggle->setAccessibleDescription(localized("IDS_PLAN_SHOW_AX"));
    m_planList->setAccessibleName(localized("IDS_PLAN_LIST_AX"));
    m_planList->setAccessibleDescription(localized("IDS_PLAN_LIST_AX_DESC"));
    showPlan(false);
    QObject::connect(m_planToggle, &QToolButton::toggled, m_planToggle, [this](bool on) { showPlan(on); });
    // The plan follows the choice; it is made only while it is shown.
    QObject::connect(m_chkboxPreferences, &QCheckBox::toggled, m_planList, [this] {
        if (m_planToggle->isChecked()) {
            refreshPlan();
        }
    });
    initializeTabSequence();
}

void OptionsView::showPlan(bool shown) {
    m_planToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (shown) {
        refreshPlan();
    }
    m_planList->setVisible(shown);
}

void OptionsView::refreshPlan() {
    const UninstallRecord plan = TsUninstallUtility::planUninstall(SavePreferences());
    m_planList->clear();
    if (plan.resultCode) {
        m_planList->addItem(plan.notInstalled ? localized("IDS_PLAN_NOT_INSTALLED")
                                              : planRefusalInWords(*plan.resultCode));
    }
    for (const PlanItem& item : plan.items) {
        // What happens, to what, and why, as the plan says it: the row wraps to the width.
        const QString row = planActionInWords(item.decision.action) + QStringLiteral(" \u2014 ") +
                            planKindInWords(item.kind) + QStringLiteral(": ") +
                            QString::fromStdString(item.item) + QStringLiteral(" (") +
                            planReasonInWords(item) + QStringLiteral(")");
        auto* entry = new QListWidgetItem(row, m_planList);
        entry->setData(Qt::UserRole, QString::fromStdString(item.item));
        entry->setData(Qt::UserRole + 1, static_cast<int>(item.decision.action));
    }
}

void OptionsView::pageShown() {
    // The machine may have changed since the plan was made (the product quit, a file went).
    if (m_planToggle != nullptr && m_planToggle->isChecked()) {
        refreshPlan();
    }
}

void OptionsView::initializeTabSequence() {
    // The disclosure is a stop of its own, so that the plan can be opened from the keyboard.
    m_controlTabSequence.emplace(std::vector<QWidget*>{m_chkboxPreferences, m_planToggle});
}

bool OptionsView::SavePreferences() const {
    return m_chkboxPreferences != nullptr && m_chkboxPreferences->checkState() == Qt::Checked;
}
