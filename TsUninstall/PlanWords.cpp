/*
 * Turns the plan's actions, item kinds, reasons and result codes into localized texts. Actions,
 * kinds and codes go through switches with a fallback text, while reasons are looked up in a table
 * by their English wording. Nothing here keeps state, so the functions can be called in any order.
 */
#include "TsUninstall/PlanWords.h"

#include <string_view>

#include "TsUninstall/Localized.h"
#include "TsUninstall/TsResultCode.h"

namespace {

// The plan's fixed reasons; those that name a path or a rule of the finalizer stay as the
// plan gives them.
struct ReasonWords {
    std::string_view reason;
    const char* key;
};

// The wording must equal the plan's exactly, letter for letter. If a reason is reworded there and
// not here, its row silently falls back to the plan's English.
constexpr ReasonWords kReasons[] = {
    {"the product is running", "IDS_WHY_RUNNING"},
    {"not there", "IDS_WHY_NOT_THERE"},
    {"listed", "IDS_WHY_LISTED"},
    {"listed folder", "IDS_WHY_LISTED_FOLDER"},
    {"empty folder", "IDS_WHY_EMPTY_FOLDER"},
    {"not empty", "IDS_WHY_NOT_EMPTY"},
    {"cannot be listed", "IDS_WHY_CANNOT_LIST"},
    {"under the home folder, kept with -savepreferences", "IDS_WHY_KEPT_HOME"},
    {"the product's user defaults, also with -savepreferences", "IDS_WHY_DEFAULTS"},
    {"no usable bundle identifier", "IDS_WHY_NO_IDENTIFIER"},
    {"the product's tile", "IDS_WHY_DOCK_TILE"},
    {"no Dock list", "IDS_WHY_NO_DOCK"},
    {"no product bundle is known", "IDS_WHY_NO_BUNDLE"},
    {"no tile of the product", "IDS_WHY_NO_TILE"},
};

}  // namespace

QString planActionInWords(PlanAction action) {
    switch (action) {
        case PlanAction::Remove:
            return localized("IDS_PLAN_REMOVE");
        case PlanAction::Keep:
            return localized("IDS_PLAN_KEEP");
        case PlanAction::Refuse:
            return localized("IDS_PLAN_REFUSE");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new enumerator has no case.
    return localized("IDS_PLAN_REFUSE");
}

QString planKindInWords(PlanItemKind kind) {
    switch (kind) {
        case PlanItemKind::Defaults:
            return localized("IDS_PLAN_KIND_DEFAULTS");
        case PlanItemKind::DockTile:
            return localized("IDS_PLAN_KIND_DOCK");
        case PlanItemKind::Path:
            return localized("IDS_PLAN_KIND_PATH");
        case PlanItemKind::Receipt:
            return localized("IDS_PLAN_KIND_RECEIPT");
        case PlanItemKind::SelfRemoval:
            return localized("IDS_PLAN_KIND_SELF");
    }
    return localized("IDS_PLAN_KIND_PATH");
}

QString planReasonInWords(const PlanItem& item) {
    for (const ReasonWords& words : kReasons) {
        // Whole strings are compared, so "listed folder" does not stop at the entry "listed" and
        // the order of the table does not matter.
        if (item.decision.reason == words.reason) {
            return localized(words.key);
        }
    }
    return QString::fromStdString(item.decision.reason);
}

QString planRefusalInWords(int32_t resultCode) {
    switch (resultCode) {
        case kUninstallProductRunning:
            return localized("IDS_PLAN_NOT_RUN_RUNNING");
        case kUninstallPathListUnusable:
            return localized("IDS_PLAN_NOT_RUN_DAMAGED");
        // Any other code gets the general text, so a new result code still yields a sentence,
        // though not its cause.
        default:
            return localized("IDS_PLAN_NOT_RUN");
    }
}
