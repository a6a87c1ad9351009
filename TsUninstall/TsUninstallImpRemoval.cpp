// The uninstall job's privileged steps on the listed paths and the package receipts.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TsUninstall/PrivilegedTool.h"
#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/UserHomeSteps.h"
#include "platform/FileManager.h"
#include "platform/FolderAnchor.h"
#include "platform/Log.h"
#include "platform/Path.h"
#include "platform/RealPath.h"

namespace {

constexpr const char* kRemoveTool = "/bin/rm";
constexpr const char* kReceiptTool = "/usr/sbin/pkgutil";

// The account named in the record for a listed path: the running user's for "~" paths.
std::optional<std::string> runningUserOf(const std::string& listedPath) {
    if (listedPath == "~" || listedPath.starts_with("~/")) {
        return platform::FileManager::userName();
    }
    return std::nullopt;
}

}  // namespace

void TsUninstallImp::RemovePaths(platform::AuthorizationRef* authorization) {
    // The step only removes: the folders above the paths that only root may change are
    // looked at once for all of them.
    const platform::RootOnlyFolders rootOnlyFolders;
    // Each decision is taken just before its own removal, so it sees every removal before it.
    const auto removeListed = [&](const std::string& path, Decision decision, std::optional<std::string> user,
                                  const std::string* realHome) {
        std::optional<bool> succeeded;
        if (decision.action == PlanAction::Remove) {
            std::string refusal;
            succeeded = removePath(path, authorization, &refusal, realHome) == kUninstallDone;
            if (!refusal.empty()) {
                decision = {PlanAction::Refuse, refusal};
                succeeded.reset();  // nothing was carried out
            }
        }
        recordItem(PlanItemKind::Path, path, std::move(decision), succeeded, std::move(user));
    };
    for (const std::string& listed : removePaths()) {
        const std::string path = platform::path::standardize(listed);
        removeListed(path, CheckComponentForUninstall(path), runningUserOf(listed), nullptr);
    }
    for (const UserHome& user : otherUsers()) {
        const UserHomeSteps steps(*this, user);
        for (const std::string& path : steps.paths()) {
            removeListed(path, steps.decidePath(path, nullptr), user.user, &user.realHome);
        }
    }
}

Decision TsUninstallImp::CheckComponentForUninstall(const std::string& path,
                                                    const RemovedPaths* removedBefore,
                                                    const StringList* removeIfEmpty) const {
    platform::log("Looking for File/Directory %@", {path});
    bool isDirectory = false;
    if ((removedBefore != nullptr && removedBefore->covers(path)) ||
        !platform::FileManager::fileExists(path, isDirectory)) {
        return {PlanAction::Remove, reason::kNotThere};
    }
    if (removedBefore != nullptr) {
        // The plan's stand-in for a link whose target an earlier entry removes: by then
        // the run finds it dangling.
        const std::optional<std::string> real = platform::realPathOfExistingPart(path);
        if (real && *real != path && removedBefore->covers(*real)) {
            return {PlanAction::Remove, reason::kNotThere};
        }
    }
    if (m_saveUserPreferences) {
        // Standardized as the path is; a home of "/" would make every path personal.
        const std::string home = platform::FileManager::homeDirectory();
        if (!home.empty() && home != "/" && path.starts_with(home)) {
            return {PlanAction::Keep, reason::kKeptInHome};
        }
    }
    if (!isDirectory) {
        return {PlanAction::Remove, reason::kListed};
    }
    const StringList* emptyOnes = removeIfEmpty != nullptr ? removeIfEmpty
                                  : m_removeIfEmptyPaths   ? &*m_removeIfEmptyPaths
                                                           : nullptr;
    if (emptyOnes == nullptr || std::find(emptyOnes->begin(), emptyOnes->end(), path) == emptyOnes->end()) {
        return {PlanAction::Remove, reason::kListedFolder};
    }
    const std::optional<StringList> contents = platform::FileManager::contentsOfDirectory(path);
    if (!contents) {
        // Whether it is empty cannot be known; removing it could take what the list keeps.
        platform::log("Error:Cannot list %@, keeping it", {path});
        return {PlanAction::Keep, reason::kCannotList};
    }
    const bool empty = std::all_of(contents->begin(), contents->end(), [&](const std::string& name) {
        return removedBefore != nullptr &&
               removedBefore->covers(platform::path::appendingComponent(path, name));
    });
    return empty ? Decision{PlanAction::Remove, reason::kEmptyFolder}
                 : Decision{PlanAction::Keep, reason::kNotEmpty};
}

int32_t TsUninstallImp::removePath(const std::string& path, platform::AuthorizationRef* authorization,
                                   std::string* refusal, const std::string* realHome) {
    const auto refused = [&](const std::string& why) {
        RemovalGuard::logRefusal(path, why);
        if (refusal != nullptr) {
            *refusal = why;
        }
        return kUninstallCommandFailed;
    };
    std::string realEntry;
    std::optional<platform::FolderAnchor> anchor;
    if (const std::optional<std::string> why =
            RemovalGuard::refusalToRemove(path, realHome, authorization, &realEntry, &anchor)) {
        return refused(*why);
    }
    platform::log("Executing String %s %s %s ", {kRemoveTool, "-rf", path});
    std::string why;
    const std::optional<bool> removed =
        runPrivilegedOn(authorization, kRemoveTool, {"-rf"}, realEntry, &why, std::move(anchor));
    if (!removed) {
        return refused(why);
    }
    if (*removed) {
        platform::log("Succesfully deleted %s ", {path});
        return kUninstallDone;
    }
    platform::log("Error:Failed to delete %s", {path});
    return kUninstallCommandFailed;
}

void TsUninstallImp::RemoveReceipts(platform::AuthorizationRef* authorization) {
    for (const std::string& receipt : receipts()) {
        bool registered = true;
        const bool forgotten = removeReceipt(receipt, authorization, &registered) == kUninstallDone;
        recordItem(PlanItemKind::Receipt, receipt,
                   {PlanAction::Remove, registered ? reason::kReceipt : reason::kReceiptNotRegistered},
                   forgotten || !registered);
        if (!registered && m_record != nullptr) {
            m_record->items.back().stillThere = false;  // gone before this run
        }
    }
}

int32_t TsUninstallImp::removeReceipt(const std::string& receipt, platform::AuthorizationRef* authorization,
                                      bool* registered) {
    platform::log("Executing String %s %s %s ", {kReceiptTool, "--forget", receipt});
    const ToolRun run =
        runPrivilegedTool(authorization, kReceiptTool, platform::ArgumentVector({"--forget", receipt}));
    if (run.succeeded) {
        platform::log("Succesfully clean up the receipt %@", {receipt});
        return kUninstallDone;
    }
    platform::log("Error:Failed to clean up the receipt %@", {receipt});
    // The receipt tool's own word for a package it does not know: nothing is left to go.
    if (registered != nullptr) {
        *registered = !std::any_of(run.said.begin(), run.said.end(), [](const std::string& line) {
            return line.find("No receipt for '") != std::string::npos;
        });
    }
    return kUninstallCommandFailed;
}
