/*
 * Looks up the recorded items after the run and writes each answer into the item's stillThere
 * field; items that match no branch keep the value they had.
 */
#include "TsUninstall/StillThere.h"

#include <string>
#include <unordered_map>

#include "TsUninstall/PrivilegedTool.h"
#include "platform/FileManager.h"
#include "platform/Preferences.h"

void noteWhatStayed(UninstallRecord& record, const std::optional<UserHomes>& homes,
                    platform::AuthorizationRef* authorization) {
    std::unordered_map<std::string, std::string> homeOf;  // by account
    if (homes) {
        for (const UserHome& user : homes->users) {
            homeOf.emplace(user.user, user.home);
        }
    }
    for (PlanItem& item : record.items) {
        if (item.kind == PlanItemKind::Path) {
            auto why = platform::FileManager::NoEntry::Unknown;
            const bool seen = platform::FileManager::entryAt(item.item, &why).has_value();
            // The rights are used only when the plain lookup was denied; a path known to be
            // missing is marked as gone without them.
            item.stillThere = seen || (why == platform::FileManager::NoEntry::Denied &&
                                       existsWithRights(item.item, authorization));
        } else if (item.kind == PlanItemKind::SelfRemoval && item.decision.action == PlanAction::Refuse) {
            // Other self-removals are left to the finalizer, which works after the run, so looking
            // now would say nothing about them.
            item.stillThere = platform::FileManager::entryAt(item.item).has_value();
        } else if (item.kind == PlanItemKind::Defaults &&
                   platform::Preferences::isValidDomainName(item.item)) {
            std::string file = platform::Preferences::pathForDomain(item.item);
            // An item without a user, or whose user has no known home, keeps the file from
            // pathForDomain.
            if (const auto home = homeOf.find(item.user.value_or("")); item.user && home != homeOf.end()) {
                file = preferencesFileIn(home->second, item.item);
            }
            item.stillThere = platform::FileManager::entryAt(file).has_value();
        }
    }
}
