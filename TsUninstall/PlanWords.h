// The plan and the run's record in the user's words: what happens to an item, what kind of
// item it is, and why, from the strings table; and why a plan cannot run.
#pragma once

#include <QString>
#include <cstdint>

#include "TsUninstall/UninstallRecord.h"

QString planActionInWords(PlanAction action);
QString planKindInWords(PlanItemKind kind);
// The reason the plan gives for the item, in words; a reason the table has no words for
// is given as the plan has it.
QString planReasonInWords(const PlanItem& item);
// Why a plan with this result code would change nothing.
QString planRefusalInWords(int32_t resultCode);
