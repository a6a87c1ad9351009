// The homes a run for every user (-allusers) acts in: each account of the password
// database whose home is an existing folder below /Users or /home, once per home, and the
// accounts skipped, each with the reason. Also how a listed "~" path maps into a home.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/UserAccounts.h"

struct UserHome {
    std::string user;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;      // standardized, as the database writes it: the report's paths
    std::string realHome;  // where it leads: what every item in it must stay inside
};

struct SkippedUser {
    std::string user;
    std::string home;
    std::string reason;
};

struct UserHomes {
    std::vector<UserHome> users;
    std::vector<SkippedUser> skipped;
};

// The folders below which a user's home may lie.
std::vector<std::string> userHomeRoots();

// Sorts `accounts` into homes to act in and accounts skipped: a home that is not absolute,
// is "/" or a system folder, does not lie below one of `roots` as written and where it
// leads, does not exist or is no folder, is the running user's own (`runningHome`, whose
// items the run takes as now), is another account's too, or lies inside another account's
// home (whose user could replace it). Linear in the number of accounts.
UserHomes chooseUserHomes(const std::vector<platform::UserAccount>& accounts,
                          const std::vector<std::string>& roots, const std::string& runningHome);

// The path that the listed `listed` names in `home`: "~" is the home itself, "~/rest" is
// `rest` in it; absent for any other path (a "~name" names its own account's home) and
// for one that leaves the home ("~/../name").
std::optional<std::string> listedPathInHome(const std::string& listed, const std::string& home);

// Whether the standardized `path` lies strictly below the standardized `folder`.
bool isBelow(const std::string& path, const std::string& folder);

// Why an item whose real path is `realPath` may not be acted on for the user whose home
// leads to `realHome`: it leads outside that home. Absent when it stays inside.
std::optional<std::string> outsideHomeRefusal(const std::string& realPath, const std::string& realHome);

// The file that keeps the defaults domain `domain` of the user whose home is `home`.
std::string preferencesFileIn(const std::string& home, const std::string& domain);
