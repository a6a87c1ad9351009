// What an uninstallation does, item by item: the plan of a dry run, or the record of a real
// run, which also says what each step reported and what was still there afterwards. The
// report (UninstallReport.h) and the exit status (ExitStatus.h) are made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/Decision.h"
#include "TsUninstall/UserHomes.h"

enum class PlanItemKind { Defaults, DockTile, Path, Receipt, SelfRemoval };

struct PlanItem {
    PlanItemKind kind = PlanItemKind::Path;
    std::string item;  // the path, receipt, defaults domain or Dock tile it is about
    Decision decision;
    // A real run only: whether the step it took reported success (absent: nothing was
    // carried out) and, for the paths, whether the item was still there afterwards.
    std::optional<bool> succeeded;
    std::optional<bool> stillThere;
    // The account whose home the item is in; absent for the machine's own items.
    std::optional<std::string> user;
};

// The detached process that removes the product folder and the uninstaller once this run
// has ended, and the FIFO through which this run can still tell it something.
struct FinalizerProcess {
    int pid = 0;
    uint64_t startTime = 0;  // with the id, what tells it from a later process (ProcessTable)
    std::string signalPath;
    bool finished = false;  // the finalizer has run: what the self items say is what it did
};

struct UninstallRecord {
    std::vector<PlanItem> items;
    // The job's result code (TsResultCode.h); absent for a plan that would run.
    std::optional<int32_t> resultCode;
    // A run for every user (-allusers) only: the accounts whose homes it left alone.
    std::optional<std::vector<SkippedUser>> skippedUsers;
    // Refused as unusable because nothing of the product is on the machine: a success.
    bool notInstalled = false;
    // A run whose self-removal was handed over.
    std::optional<FinalizerProcess> finalizer;

    // Adds what a step decided for an item and, when it carried anything out, whether
    // that succeeded; returns the new item.
    PlanItem& add(PlanItemKind kind, std::string item, Decision decision, std::optional<bool> succeeded,
                  std::optional<std::string> user = std::nullopt);
    // Every item refused for `reason`, with `resultCode`: a run that ends before its steps.
    void refuseAll(int32_t code, const std::string& reason);
};
