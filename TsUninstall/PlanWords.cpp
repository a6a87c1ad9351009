#include "TsUninstall/PlanWords.h"

#include "TsUninstall/Localized.h"
#include "TsUninstall/PlanNames.h"

QString planActionInWords(PlanAction action) {
    return localized(planActionTextKey(action));
}

QString planKindInWords(PlanItemKind kind) {
    return localized(planItemKindTextKey(kind));
}

QString planReasonInWords(const PlanItem& item) {
    // Reasons that name a path or a rule of the finalizer stay as the plan gives them.
    if (const char* key = reasonTextKey(item.decision.reason)) {
        return localized(key);
    }
    return QString::fromStdString(item.decision.reason);
}

QString planRefusalInWords(int32_t resultCode) {
    return localized(planRefusalTextKey(resultCode));
}
