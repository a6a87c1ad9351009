#include "TsUninstall/UninstallPlanner.h"

#include "TsUninstall/ItemDecisions.h"
#include "TsUninstall/RemovalGuard.h"
#include "TsUninstall/RemovedPaths.h"
#include "TsUninstall/SelfRemovalTarget.h"
#include "TsUninstall/TsProductConstants.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UserHomeSteps.h"
#include "platform/FileManager.h"
#include "platform/Path.h"

UninstallRecord UninstallPlanner::plan() const {
    UninstallRecord record;
    record.items = items();
    if (m_job.userHomes()) {
        record.skippedUsers = m_job.userHomes()->skipped;
    }
    if (TsUninstallUtility::isRunningProduct(kProductWord)) {
        record.refuseAll(kUninstallProductRunning, reason::kProductRunning);
    } else if (!m_job.isUsable()) {
        record.resultCode = kUninstallPathListUnusable;
        record.notInstalled = m_job.notInstalled();
    }
    return record;
}

std::vector<PlanItem> UninstallPlanner::items() const {
    UninstallRecord plan;
    if (!m_job.isUsable()) {
        return plan.items;
    }
    const std::vector<UserHome> noUsers;
    const std::vector<UserHome>& users = m_job.userHomes() ? m_job.userHomes()->users : noUsers;
    const std::string& bundle = *m_job.tessBundleDirectory();
    const std::string runningUser = platform::FileManager::userName();

    const std::optional<std::string> identifier = m_job.bundleIdentifierForApp(bundle);
    plan.add(PlanItemKind::Defaults, identifier.value_or(""), decideDefaults(identifier), {}, runningUser);
    for (const UserHome& user : users) {
        plan.add(PlanItemKind::Defaults, identifier.value_or(""),
                 UserHomeSteps(m_job, user).decideDefaults(identifier), {}, user.user);
    }
    plan.add(PlanItemKind::DockTile, bundle, decideDockTile(bundle).decision, {}, runningUser);
    for (const UserHome& user : users) {
        plan.add(PlanItemKind::DockTile, bundle, UserHomeSteps(m_job, user).decideDockTile().dock.decision,
                 {}, user.user);
    }

    RemovedPaths removed;
    const auto planPath = [&](const std::string& path, Decision decision, std::optional<std::string> user,
                              const std::string* realHome) {
        if (decision.action == PlanAction::Remove) {
            if (std::optional<std::string> refusal = RemovalGuard::refusalToRemove(path, realHome)) {
                decision = {PlanAction::Refuse, std::move(*refusal)};
            } else {
                removed.add(path);
            }
        }
        plan.add(PlanItemKind::Path, path, std::move(decision), {}, std::move(user));
    };
    for (const std::string& listed : m_job.removePaths()) {
        const std::string path = platform::path::standardize(listed);
        const bool inHome = listed == "~" || listed.starts_with("~/");
        planPath(path, m_job.CheckComponentForUninstall(path, &removed),
                 inHome ? std::optional<std::string>(runningUser) : std::nullopt, nullptr);
    }
    for (const UserHome& user : users) {
        const UserHomeSteps steps(m_job, user);
        for (const std::string& path : steps.paths()) {
            planPath(path, steps.decidePath(path, &removed), user.user, &user.realHome);
        }
    }

    for (const std::string& receipt : m_job.receipts()) {
        plan.add(PlanItemKind::Receipt, receipt, {PlanAction::Remove, reason::kReceipt}, {});
    }

    const SelfRemovalTarget target(m_job.tessBundleDirectory(), m_job.productDirectory());
    Decision self{PlanAction::Remove, reason::kSelfGoneWithListedPaths};
    if (!removed.covers(platform::path::standardize(*m_job.productDirectory()))) {
        self = target.decidePermissionChange();
        if (self.action == PlanAction::Remove) {
            self = target.decideHandOver();
        }
    }
    plan.add(PlanItemKind::SelfRemoval, target.item(), std::move(self), {});
    return plan.items;
}
