/*
 * Maps plan actions, item kinds, result codes and reasons to short names and strings-table keys,
 * through four constant tables searched by one template. Callers get pointers to string literals,
 * so nothing has to be freed. Actions and kinds are taken to have a row, while result codes and
 * reasons also have an answer for a value without one.
 */
#include "TsUninstall/PlanNames.h"

#include "TsUninstall/TsResultCode.h"

namespace {

// One row: the value searched for and the two strings it maps to. The value's type needs ==, so
// enumerations, integers and string views can share the search.
template <typename Value>
struct Names {
    Value value;
    const char* name;
    const char* textKey;
};

constexpr Names<PlanAction> kActions[] = {
    {PlanAction::Remove, "remove", "IDS_PLAN_REMOVE"},
    {PlanAction::Keep, "keep", "IDS_PLAN_KEEP"},
    {PlanAction::Refuse, "refuse", "IDS_PLAN_REFUSE"},
};

constexpr Names<PlanItemKind> kKinds[] = {
    {PlanItemKind::Defaults, "defaults", "IDS_PLAN_KIND_DEFAULTS"},
    {PlanItemKind::DockTile, "dock", "IDS_PLAN_KIND_DOCK"},
    {PlanItemKind::Path, "path", "IDS_PLAN_KIND_PATH"},
    {PlanItemKind::Receipt, "receipt", "IDS_PLAN_KIND_RECEIPT"},
    {PlanItemKind::SelfRemoval, "self", "IDS_PLAN_KIND_SELF"},
};

// The text key says why a plan with the code would not run.
constexpr Names<int32_t> kResultCodes[] = {
    {kUninstallDone, "done", "IDS_PLAN_NOT_RUN"},
    {kUninstallNoAuthorization, "no-authorization", "IDS_PLAN_NOT_RUN"},
    {kUninstallProductRunning, "product-running", "IDS_PLAN_NOT_RUN_RUNNING"},
    {kUninstallCommandFailed, "command-failed", "IDS_PLAN_NOT_RUN"},
    {kUninstallPathListUnusable, "path-list-unusable", "IDS_PLAN_NOT_RUN_DAMAGED"},
    {kUninstallAnotherRunning, "another-uninstallation-running", "IDS_PLAN_NOT_RUN"},
};

// The name stays null because reasonTextKey, the one reader of this table, takes just the text
// key. String views compare by their characters, so a reason built at run time matches too.
constexpr Names<std::string_view> kReasons[] = {
    {reason::kProductRunning, nullptr, "IDS_WHY_RUNNING"},
    {reason::kNotThere, nullptr, "IDS_WHY_NOT_THERE"},
    {reason::kListed, nullptr, "IDS_WHY_LISTED"},
    {reason::kListedFolder, nullptr, "IDS_WHY_LISTED_FOLDER"},
    {reason::kEmptyFolder, nullptr, "IDS_WHY_EMPTY_FOLDER"},
    {reason::kNotEmpty, nullptr, "IDS_WHY_NOT_EMPTY"},
    {reason::kCannotList, nullptr, "IDS_WHY_CANNOT_LIST"},
    {reason::kKeptInHome, nullptr, "IDS_WHY_KEPT_HOME"},
    {reason::kDefaults, nullptr, "IDS_WHY_DEFAULTS"},
    {reason::kNoIdentifier, nullptr, "IDS_WHY_NO_IDENTIFIER"},
    {reason::kDockTile, nullptr, "IDS_WHY_DOCK_TILE"},
    {reason::kNoDockList, nullptr, "IDS_WHY_NO_DOCK"},
    {reason::kNoProductBundle, nullptr, "IDS_WHY_NO_BUNDLE"},
    {reason::kNoTile, nullptr, "IDS_WHY_NO_TILE"},
};

// Returns the first matching row, or null. N is deduced from the array, so a new row needs no
// count changed elsewhere.
template <typename Value, size_t N>
const Names<Value>* find(const Names<Value> (&table)[N], const Value& value) {
    for (const Names<Value>& entry : table) {
        if (entry.value == value) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// The row is used without a null check: a new PlanAction needs its row in kActions before it can
// be passed here.
const char* planActionName(PlanAction action) {
    return find(kActions, action)->name;
}

const char* planActionTextKey(PlanAction action) {
    return find(kActions, action)->textKey;
}

// The same holds for a new PlanItemKind and kKinds.
const char* planItemKindName(PlanItemKind kind) {
    return find(kKinds, kind)->name;
}

const char* planItemKindTextKey(PlanItemKind kind) {
    return find(kKinds, kind)->textKey;
}

const char* resultCodeName(int32_t resultCode) {
    const Names<int32_t>* entry = find(kResultCodes, resultCode);
    return entry != nullptr ? entry->name : "unknown";
}

const char* planRefusalTextKey(int32_t resultCode) {
    const Names<int32_t>* entry = find(kResultCodes, resultCode);
    return entry != nullptr ? entry->textKey : "IDS_PLAN_NOT_RUN";
}

const char* reasonTextKey(std::string_view reason) {
    const Names<std::string_view>* entry = find(kReasons, reason);
    return entry != nullptr ? entry->textKey : nullptr;
}
