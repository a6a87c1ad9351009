/*
 * Turns an uninstallation's record into what the outside reads: the fixed words for actions, kinds
 * and results, the tab-separated plan lines, and the exit status. The functions keep no state and
 * work from their arguments alone. Dry runs and real runs take the same path through
 * exitStatusFor, so a value that is absent because nothing was carried out must not count as a
 * failure.
 */
#include "TsUninstall/UninstallPlan.h"

#include <algorithm>

#include "TsUninstall/TsResultCode.h"

const char* planActionName(PlanAction action) {
    switch (action) {
        case PlanAction::Remove:
            return "remove";
        case PlanAction::Keep:
            return "keep";
        case PlanAction::Refuse:
            return "refuse";
    }
    // Reached only by a value outside the enumeration. With no default case, the compiler can warn
    // when a new enumerator has no name here.
    return "?";
}

const char* planItemKindName(PlanItemKind kind) {
    switch (kind) {
        case PlanItemKind::Defaults:
            return "defaults";
        case PlanItemKind::DockTile:
            return "dock";
        case PlanItemKind::Path:
            return "path";
        case PlanItemKind::Receipt:
            return "receipt";
        case PlanItemKind::SelfRemoval:
            return "self";
    }
    return "?";
}

const char* resultCodeName(int32_t resultCode) {
    switch (resultCode) {
        case kUninstallDone:
            return "done";
        case kUninstallNoAuthorization:
            return "no-authorization";
        case kUninstallProductRunning:
            return "product-running";
        case kUninstallCommandFailed:
            return "command-failed";
        case kUninstallPathListUnusable:
            return "path-list-unusable";
        case kUninstallAnotherRunning:
            return "another-uninstallation-running";
        default:
            return "unknown";
    }
}

std::string planLine(const PlanItem& item, bool withUser) {
    std::string line = std::string(planActionName(item.decision.action)) + "\t" +
                       planItemKindName(item.kind) + "\t" + item.item + "\t(" + item.decision.reason + ")";
    if (withUser) {
        // The machine's own items get "-" instead of an empty end, so each line keeps five
        // columns.
        line += "\t" + item.user.value_or("-");
    }
    return line;
}

std::string skippedUserLine(const SkippedUser& skipped) {
    return "skip\tuser\t" + skipped.home + "\t(" + skipped.reason + ")\t" + skipped.user;
}

int exitStatusFor(const UninstallRecord& record) {
    if (record.notInstalled) {
        // Asked before the result code: such a run may carry kUninstallPathListUnusable, which
        // would otherwise give 5 instead of 0.
        return kExitSucceeded;
    }
    // A plan without a code counts as done, so its items decide the status.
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
        // kUninstallCommandFailed and codes unknown here end as 4.
        default:
            return kExitSelfRemovalFailed;
    }
    // A plan knows the self-removal's refusal before the run meets it; the finalizer's
    // finished report, whether the product folder stayed.
    const bool selfRefused = std::any_of(record.items.begin(), record.items.end(), [](const PlanItem& item) {
        return item.kind == PlanItemKind::SelfRemoval &&
               (item.decision.action == PlanAction::Refuse || item.stillThere == true);
    });
    // Decided before the other items: a run with both a refused self-removal and a path left
    // behind returns 4, not 6.
    if (selfRefused) {
        return kExitSelfRemovalFailed;
    }
    // The product folder and the uninstaller go only after the process has ended. A listed
    // item that was refused (a tampered installation) was to go and stays.
    const bool stayed = std::any_of(record.items.begin(), record.items.end(), [](const PlanItem& item) {
        if (item.kind == PlanItemKind::SelfRemoval) {
            return false;
        }
        // An absent optional equals neither true nor false, so a removal that is only planned does
        // not count, while a refusal does even in a plan.
        return item.decision.action == PlanAction::Refuse ||
               (item.decision.action == PlanAction::Remove &&
                (item.succeeded == false || item.stillThere == true));
    });
    return stayed ? kExitItemsStayed : kExitSucceeded;
}
