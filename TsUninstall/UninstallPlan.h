// What an uninstallation does, item by item. The same decision functions of the uninstall
// job fill it for a dry run (the plan) and for a real run, which also notes what it did and
// what was still there afterwards; the report and the exit status are made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/UserHomes.h"

enum class PlanAction { Remove, Keep, Refuse };

struct Decision {
    PlanAction action = PlanAction::Remove;
    std::string reason;
};

enum class PlanItemKind { Defaults, DockTile, Path, Receipt, SelfRemoval };

// The self-removal's reason when a listed path takes the product folder with it.
constexpr const char* kSelfGoneWithListedPaths = "removed with the listed paths";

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
};

const char* planActionName(PlanAction action);
const char* planItemKindName(PlanItemKind kind);
// The name of a result code, as the report gives it.
const char* resultCodeName(int32_t resultCode);

// One line of the printed plan: "remove<TAB>path<TAB>/the/path<TAB>(why)"; `withUser` adds
// a fifth column, the item's account or "-" for the machine's own items.
std::string planLine(const PlanItem& item, bool withUser = false);
// The printed plan's line for an account that a run for every user leaves alone:
// "skip<TAB>user<TAB>HOME<TAB>(why)<TAB>NAME".
std::string skippedUserLine(const SkippedUser& skipped);

// The exit statuses of -exitstatus, one per outcome.
constexpr int kExitSucceeded = 0;
constexpr int kExitNoAuthorization = 2;
constexpr int kExitProductRunning = 3;
constexpr int kExitSelfRemovalFailed = 4;
constexpr int kExitPathListUnusable = 5;
constexpr int kExitItemsStayed = 6;
constexpr int kExitAnotherRunning = 8;  // another uninstallation holds the installation: retry later
// The command line is not understood (with -exitstatus): nothing was done.
constexpr int kExitUsage = 64;
// Window mode with -exitstatus where no window can be shown: nothing was done.
constexpr int kExitNoWindowPossible = 69;

// 0 only when the job succeeded and every item that was to go is gone. For a plan: the
// status the run would have, as far as the plan can know it.
int exitStatusFor(const UninstallRecord& record);
