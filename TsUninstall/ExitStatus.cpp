#include "TsUninstall/ExitStatus.h"

#include <algorithm>

#include "TsUninstall/TsResultCode.h"

int exitStatusFor(const UninstallRecord& record) {
    if (record.notInstalled) {
        return kExitSucceeded;
    }
    switch (record.resultCode.value_or(kUninstallDone)) {
        case kUninstallDone:
            break;
        case kUninstallNoAuthorization:
            return kExitNoAuthorization;
        case kUninstallProductRunning:
            return kExitProductRunning;
        case kUninstallPathListUnusable:
            return kExitPathListUnusable;
        case kUninstallAnotherRunning:
            return kExitAnotherRunning;
        default:
            return kExitSelfRemovalFailed;
    }
    // A plan knows the self-removal's refusal before the run meets it; the finalizer's
    // finished report, whether the product folder stayed.
    const bool selfRefused = std::any_of(record.items.begin(), record.items.end(), [](const PlanItem& item) {
        return item.kind == PlanItemKind::SelfRemoval &&
               (item.decision.action == PlanAction::Refuse || item.stillThere == true);
    });
    if (selfRefused) {
        return kExitSelfRemovalFailed;
    }
    // The product folder and the uninstaller go only after the process has ended. A listed
    // item that was refused (a tampered installation) was to go and stays.
    const bool stayed = std::any_of(record.items.begin(), record.items.end(), [](const PlanItem& item) {
        if (item.kind == PlanItemKind::SelfRemoval) {
            return false;
        }
        return item.decision.action == PlanAction::Refuse ||
               (item.decision.action == PlanAction::Remove &&
                (item.succeeded == false || item.stillThere == true));
    });
    return stayed ? kExitItemsStayed : kExitSucceeded;
}
