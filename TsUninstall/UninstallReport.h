// The report of one run (-report FILE): who ran it, when, with which options, the result
// and every item of the plan with what was done. A versioned JSON schema that the README
// documents; no password and no environment ever go in it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "TsUninstall/UninstallPlan.h"

struct ReportRun {
    std::chrono::system_clock::time_point started;
    std::chrono::system_clock::time_point ended;
    std::string user;
    std::optional<std::string> productVersion;
    std::optional<std::string> uninstallerVersion;
    // The options, as given.
    bool silent = false;
    bool savePreferences = false;
    bool dryRun = false;
    bool exitStatus = false;
    bool passwordFromStandardInput = false;
    std::optional<std::string> userName;
    bool allUsers = false;
};

constexpr int kReportSchema = 1;

// What became of an item: "planned", "kept", "refused", "gone", "still there", "failed",
// "done" or "handed to the finalizer".
const char* itemOutcome(const PlanItem& item);

std::string uninstallReportJson(const UninstallRecord& record, const ReportRun& run);

// Why the report may not go to `path`, or absent when it may: it must name a regular file
// or nothing (platform::FileManager::refusalToWriteNewFile), as root in a folder that no
// one but root may write, and lie outside everything that the run or the finalizer
// removes (a listed path, the product bundle, the product folder, the uninstaller). Asked
// before the run starts, so that a report that could not stay is refused at once.
std::optional<std::string> reportPathRefusal(const std::string& path);

// Writes the report as a new file of the running user (mode 0644 less the umask),
// atomically, under the rules of reportPathRefusal that the file system shows; on failure
// one Error line says why, and nothing else changes.
bool writeUninstallReport(const std::string& path, const std::string& json);
