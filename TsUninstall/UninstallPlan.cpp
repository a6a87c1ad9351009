#include "TsUninstall/UninstallPlan.h"

#include "TsUninstall/PlanNames.h"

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
