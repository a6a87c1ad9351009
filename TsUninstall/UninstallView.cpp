#include "TsUninstall/UninstallView.h"

#include "TsUninstall/Localized.h"

void UninstallView::connectFields(ui::Nib& nib) {
    m_ProgressBar = nib.field<ui::ProgressIndicator>("m_ProgressBar");
    m_ProgressText = nib.field<QLabel>("m_ProgressText");
    if (auto* title = nib.root()->findChild<QLabel*>("pageTitle")) {
        title->setText(localized("IDS_UNINS_TITLE"));
    }
}

void UninstallView::awakeFromNib() {
    m_ProgressText->setText(localized("IDS_UNINS_MSG"));
    describe(m_ProgressBar, localized("IDS_A11Y_PROGRESS"), "IDS_A11Y_PROGRESS_DESC");
    m_ProgressBar->setIndeterminate(true);
    m_ProgressBar->startAnimation();
    initializeTabSequence();
}

void UninstallView::initializeTabSequence() {
    m_controlTabSequence.emplace();
}

int32_t UninstallView::doUninstall(bool savePreferences, platform::AuthorizationRef* authorization) {
    return m_service.uninstallProductwithAuthorization(authorization, savePreferences);
}

void UninstallView::UninstallFailed() {
    if (m_ProgressBar == nullptr || m_ProgressText == nullptr) {
        return;  // the layout did not load; the log says why
    }
    m_ProgressBar->setHidden(true);
    m_ProgressText->setText(localized("IDS_UNINS_FAIL"));
}

void UninstallView::stopProgressBar() {
    if (m_ProgressBar != nullptr) {
        m_ProgressBar->stopAnimation();
    }
}
