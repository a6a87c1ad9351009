// The names of the plan's values, one table for each enumeration: the name that the printed
// plan and the report give a value, and the key of its words in the strings table.
#pragma once

#include <cstdint>
#include <string_view>

#include "TsUninstall/Decision.h"
#include "TsUninstall/UninstallRecord.h"

const char* planActionName(PlanAction action);
const char* planActionTextKey(PlanAction action);
const char* planItemKindName(PlanItemKind kind);
const char* planItemKindTextKey(PlanItemKind kind);
// The name of a result code, as the report gives it; "unknown" for a value that is none.
const char* resultCodeName(int32_t resultCode);
// The key of the words for why a plan with this result code would change nothing.
const char* planRefusalTextKey(int32_t resultCode);
// The key of the words for one of the fixed reasons (Decision.h), or null for a reason
// that names a path or an account.
const char* reasonTextKey(std::string_view reason);
