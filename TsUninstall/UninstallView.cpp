#include "TsUninstall/UninstallView.h"

#include <QFileDialog>

#include "TsUninstall/Localized.h"
#include "TsUninstall/PlanWords.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallReport.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/Services.h"
#include "platform/WallClock.h"
#include "ui/RunLoop.h"

namespace {

// An item of the run that is still on the machine: what the report calls kept, refused,
// failed, still there, or planned (the run stopped before it). An item that was not there
// to begin with is not left.
bool isLeft(const PlanItem& item) {
    if (item.kind == PlanItemKind::SelfRemoval || isNotThere(item.decision)) {
        return false;
    }
    const std::string outcome = itemOutcome(item);
    return outcome == "kept" || outcome == "refused" || outcome == "failed" || outcome == "still there" ||
           outcome == "planned";
}

QString whyLeft(const PlanItem& item) {
    const std::string outcome = itemOutcome(item);
    // For these two outcomes the decision was to remove, so its reason would explain why the item
    // was to go, not why it stayed.
    if (outcome == "failed") {
        return localized("IDS_WHY_FAILED");
    }
    if (outcome == "still there") {
        return localized("IDS_WHY_STILL_THERE");
    }
    return planReasonInWords(item);
}

}  // namespace

void UninstallView::connectFields(ui::Nib& nib) {
    m_ProgressBar = nib.field<ui::ProgressIndicator>("m_ProgressBar");
    m_ProgressText = nib.field<QLabel>("m_ProgressText");
    m_ProgressDetail = nib.field<QLabel>("m_ProgressDetail");
    m_leftList = nib.field<QListWidget>("m_leftList");
    m_saveListButton = nib.field<QPushButton>("m_saveListButton");
    if (auto* title = nib.root()->findChild<QLabel*>("pageTitle")) {
        title->setText(localized("IDS_UNINS_TITLE"));
    }
    if (m_saveListButton != nullptr) {
        // The button is also the connection's context object, so the connection ends when the
        // button is destroyed.
        QObject::connect(m_saveListButton, &QPushButton::clicked, m_saveListButton,
                         [this] { onClickSaveList(); });
    }
}

void UninstallView::awakeFromNib() {
    m_ProgressText->setText(localized("IDS_UNINS_MSG"));
    describe(m_ProgressBar, localized("IDS_A11Y_PROGRESS"), "IDS_A11Y_PROGRESS_DESC");
    m_ProgressBar->setIndeterminate(true);
    m_ProgressBar->startAnimation();
    m_ProgressDetail->setHidden(true);
    m_leftList->setHidden(true);
    m_leftList->setAccessibleName(localized("IDS_A11Y_LEFT_LIST"));
    m_saveListButton->setHidden(true);
    m_saveListButton->setText(localized("IDS_BTN_SAVE_LIST"));
    // Follows setText, because the accessible name is taken from the button's text.
    describe(m_saveListButton, m_saveListButton->text(), "IDS_A11Y_SAVE_LIST_DESC");
    initializeTabSequence();
}

void UninstallView::initializeTabSequence() {
    // Starts from an empty sequence on each call, so calling again after the button is shown or
    // hidden leaves no stale or double entry.
    m_controlTabSequence.emplace();
    if (m_saveListButton != nullptr && !m_saveListButton->isHidden()) {
        m_controlTabSequence->push_back(m_saveListButton);
    }
}

int32_t UninstallView::doUninstall(bool savePreferences, platform::AuthorizationRef* authorization) {
    m_record = UninstallRecord{};
    m_savePreferences = savePreferences;
    m_started = platform::wallClockNow();
    m_planned.clear();
    for (const PlanItem& item : m_service.planUninstall(savePreferences).items) {
        m_planned.push_back(item.item);
    }
    showProgress(0);
    int32_t result = 0;
    {
        // The run notes each item as it is done; each wait for a privileged command shows
        // how far it has come, and the window repaints, with no thread of its own.
        const platform::ScopedServices progress({.waitHook = [this] {
            showProgress(m_record.items.size());
            ui::pumpNonInputEvents();
        }});
        result = m_service.uninstallProductwithAuthorization(authorization, savePreferences, &m_record);
    }
    m_ended = platform::wallClockNow();
    m_ProgressDetail->setHidden(true);
    return result;
}

void UninstallView::showProgress(size_t done) {
    // An empty plan must stop here: total - 1 would wrap around, and there would be no name to
    // show. A hidden bar means that UninstallFailed has already taken over the page.
    if (m_ProgressBar == nullptr || m_ProgressDetail == nullptr || m_planned.empty() ||
        m_ProgressBar->isHidden()) {
        return;  // no plan to measure against: the bar shows activity alone
    }
    const size_t total = m_planned.size();
    // With 5 planned items and 2 done, the bar stands at 2 of 5 and the text names the third. With
    // 5 or more done, the index stays at 4, the last name. The name fits the work as long as the
    // run notes its items in the plan's order.
    const size_t current = std::min(done, total - 1);
    m_ProgressBar->setProgress(static_cast<int>(std::min(done, total)), static_cast<int>(total));
    m_ProgressDetail->setText(localizedFormat(
        "IDS_UNINS_COUNT",
        {QString::number(current + 1), QString::number(total), QString::fromStdString(m_planned[current])}));
    m_ProgressDetail->setHidden(false);
}

bool UninstallView::lastRunChangedSomething() const {
    // An absent flag, for a step not carried out, counts no more than a failed one.
    return std::any_of(m_record.items.begin(), m_record.items.end(),
                       [](const PlanItem& item) { return item.succeeded == true; });
}

void UninstallView::UninstallFailed() {
    if (m_ProgressBar == nullptr || m_ProgressText == nullptr) {
        return;  // the layout did not load; the log says why
    }
    m_ProgressBar->setHidden(true);
    // Drops the rows of an earlier failure before new ones are added.
    m_leftList->clear();
    const bool changed = lastRunChangedSomething();
    for (const PlanItem& item : m_record.items) {
        // When nothing was changed no rows are added, since the message for that case already says
        // all there is to say.
        if (changed && isLeft(item)) {
            m_leftList->addItem(
                localizedFormat("IDS_UNINS_LEFT_ROW", {QString::fromStdString(item.item), whyLeft(item)}));
        }
    }
    // Three cases follow: nothing changed, something changed with items left to list, and
    // something changed with no such item. Only the second shows the list and its save button.
    const bool listed = changed && m_leftList->count() > 0;
    if (!changed) {
        m_ProgressText->setText(localized("IDS_UNINS_FAIL_NOTHING"));
    } else if (listed) {
        m_ProgressText->setText(localized("IDS_UNINS_FAIL_LEFT"));
    } else {
        m_ProgressText->setText(localized("IDS_UNINS_FAIL"));
    }
    m_leftList->setHidden(!listed);
    m_saveListButton->setHidden(!listed);
    // Comes after the button's visibility is set, because the sequence takes in the button only
    // while it is not hidden.
    initializeTabSequence();
}

bool UninstallView::saveLeftList(const std::string& path) const {
    // The values go by position, in the order of ReportRun's fields. The flags are silent,
    // savePreferences, dryRun, exitStatus and passwordFromStandardInput; two of them swapped would
    // still compile. allUsers is not given and keeps its default of false.
    const ReportRun run{m_started,
                        m_ended,
                        platform::FileManager::userName(),
                        TsUninstallUtility::getProductBundleVersion(),
                        platform::Bundle::mainBundle().infoString("CFBundleVersion"),
                        false,
                        m_savePreferences,
                        false,
                        false,
                        false,
                        std::nullopt};
    // The whole record is written, including the items that were removed, not just the rows on
    // screen.
    return writeUninstallReport(path, uninstallReportJson(m_record, run));
}

void UninstallView::onClickSaveList() {
    QString path;
    {
        // Ends with the block, before the file is written, so the held-back work waits for the
        // dialog alone.
        ui::ModalScope modal;  // the key poll and our performs wait until the dialog is answered
        path = QFileDialog::getSaveFileName(
            m_saveListButton->window(), localized("IDS_SAVE_LIST_TITLE"),
            QString::fromStdString(platform::path::appendingComponent(platform::FileManager::homeDirectory(),
                                                                      "Tessarin 2019 Uninstall Report.json")),
            QStringLiteral("JSON (*.json)"));
    }
    // Cancelling the dialog gives an empty path, and nothing is written.
    if (!path.isEmpty()) {
        (void)saveLeftList(path.toStdString());
    }
}

void UninstallView::stopProgressBar() {
    // The field is null when the layout did not load; then there is nothing to stop.
    if (m_ProgressBar != nullptr) {
        m_ProgressBar->stopAnimation();
    }
}
