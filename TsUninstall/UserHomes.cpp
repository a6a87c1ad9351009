/*
 * Picks the homes that a run for every user acts in and maps listed "~" paths into them.
 * chooseUserHomes works in two passes: the first tests each account alone and notes who owns each
 * real home, the second drops homes nested in a noted one. Tests of place compare text through
 * isBelow, so paths must be standardized first, and links count only where a real path is
 * compared.
 */
#include "TsUninstall/UserHomes.h"

#include <sys/stat.h>

#include <unordered_map>

#include "platform/Path.h"
#include "platform/ProtectedFolders.h"
#include "platform/RealPath.h"

namespace {

bool belowAny(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        if (isBelow(path, root)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The skip reasons in chooseUserHomes spell out these two folders, so a change here needs one
// there.
std::vector<std::string> userHomeRoots() {
    return {"/Users", "/home"};
}

bool isBelow(const std::string& path, const std::string& folder) {
    // "/" already ends in the separator, so the general test would look for a slash one place too
    // far: in "/Users", index 1 is 'U'.
    if (folder == "/") {
        return path.size() > 1 && path.front() == '/';
    }
    // The slash test separates siblings: for the folder /Users/ann, /Users/annex has 'e' at index
    // 10 and is not below it. The length test comes first, which keeps that index in range and
    // rules out the folder itself.
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

std::optional<std::string> listedPathInHome(const std::string& listed, const std::string& home) {
    if (listed == "~") {
        return home;
    }
    if (!listed.starts_with("~/")) {
        return std::nullopt;
    }
    // substr(1) keeps the slash, so "~/../bob" in /Users/ann becomes /Users/ann/../bob, then
    // /Users/bob, which the next test turns away.
    std::string path = platform::path::standardize(home + listed.substr(1));
    if (path != home && !isBelow(path, home)) {
        return std::nullopt;  // "~/../name" is not in this home
    }
    return path;
}

UserHomes chooseUserHomes(const std::vector<platform::UserAccount>& accounts,
                          const std::vector<std::string>& roots, const std::string& runningHome) {
    // The roots as written and where they lead: a home must be below one of each.
    std::vector<std::string> realRoots;
    for (const std::string& root : roots) {
        // A root that cannot be resolved stands for itself.
        realRoots.push_back(platform::realPathOfExistingPart(root).value_or(root));
    }
    const std::optional<std::string> runningReal =
        runningHome.empty() ? std::nullopt : platform::realPathOfExistingPart(runningHome);

    UserHomes out;
    std::unordered_map<std::string, std::string> ownerOf;  // real home -> the account acting in it
    std::vector<UserHome> chosen;
    for (const platform::UserAccount& account : accounts) {
        const auto skip = [&](const std::string& reason) {
            out.skipped.push_back({account.name, account.home, reason});
        };
        if (account.home.empty() || !platform::path::isAbsolute(account.home)) {
            skip("no home folder");
            continue;
        }
        const std::string home = platform::path::standardize(account.home);
        if (home == "/") {
            skip("the home is /");
            continue;
        }
        // Tested on the path as written and again on the real path below, since a link can lead
        // from an ordinary name into a system folder.
        if (const std::optional<std::string> why = platform::protectedfolders::systemProtectionOf(home)) {
            skip("the home is protected: " + *why);
            continue;
        }
        if (!belowAny(home, roots)) {
            skip("the home is not below /Users or /home");
            continue;
        }
        struct stat info {};
        const std::optional<std::string> real = platform::realPathOfExistingPart(home);
        // realPathOfExistingPart may succeed for a path whose end is missing, so stat decides
        // whether the home exists. stat follows links, so a home that is a link to a folder goes
        // on to the next tests.
        if (stat(home.c_str(), &info) != 0 || !real) {
            skip("the home does not exist");
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            skip("the home is not a folder");
            continue;
        }
        // If /home is itself a link to /data/home, the real root is /data/home and /home/ann
        // passes as /data/home/ann. If only /home/ann is a link to /srv/ann, it is skipped.
        if (!belowAny(*real, realRoots) || platform::protectedfolders::systemProtectionOf(*real)) {
            skip("the home leads to " + *real + ", outside /Users and /home");
            continue;
        }
        // Real paths are compared, so another spelling of the running user's home is caught too.
        if (runningReal && *real == *runningReal) {
            skip("the running user's home: its items are taken as the running user's");
            continue;
        }
        // The first account in the given order keeps a shared home; later ones are skipped and
        // name it.
        if (const auto shared = ownerOf.find(*real); shared != ownerOf.end()) {
            skip("the home is " + shared->second + "'s too");
            continue;
        }
        ownerOf.emplace(*real, account.name);
        chosen.push_back({account.name, account.uid, account.gid, home, *real});
    }
    // A home inside another one could be replaced by that home's user: each folder above
    // it is looked up once, so the whole check stays linear in the number of accounts.
    for (UserHome& user : chosen) {
        // This needs the complete map, because an inner home may be listed before the outer one.
        // For /Users/ann/guest the walk tries /Users/ann, then /Users, and stops at "/" or at the
        // nearest owner.
        std::optional<std::string> holder;
        for (std::string above = platform::path::deletingLastComponent(user.realHome);
             above.size() > 1 && !holder; above = platform::path::deletingLastComponent(above)) {
            if (const auto found = ownerOf.find(above); found != ownerOf.end()) {
                holder = found->second;
            }
        }
        if (holder) {
            out.skipped.push_back({user.user, user.home, "the home lies inside " + *holder + "'s home"});
        } else {
            out.users.push_back(std::move(user));
        }
    }
    return out;
}

std::optional<std::string> outsideHomeRefusal(const std::string& realPath, const std::string& realHome) {
    // isBelow is strict, so the home itself is refused as well, not only what lies outside it.
    if (isBelow(realPath, realHome)) {
        return std::nullopt;
    }
    return "it leads to " + realPath + ", outside the home " + realHome;
}

std::string preferencesFileIn(const std::string& home, const std::string& domain) {
    return home + "/Library/Preferences/" + domain + ".plist";
}
