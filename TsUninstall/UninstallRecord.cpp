#include "TsUninstall/UninstallRecord.h"

#include <utility>

PlanItem& UninstallRecord::add(PlanItemKind kind, std::string item, Decision decision,
                               std::optional<bool> succeeded, std::optional<std::string> user) {
    return items.emplace_back(
        PlanItem{kind, std::move(item), std::move(decision), succeeded, std::nullopt, std::move(user)});
}

void UninstallRecord::refuseAll(int32_t code, const std::string& reason) {
    for (PlanItem& item : items) {
        item.decision = {PlanAction::Refuse, reason};
    }
    resultCode = code;
}
