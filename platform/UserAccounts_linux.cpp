/*
 * Copies the password database into a vector in one locked walk from setpwent to endpwent.
 */
#include "platform/UserAccounts.h"

#include <pwd.h>

#include <mutex>

namespace platform {

std::vector<UserAccount> readUserAccounts() {
    // getpwent walks one process-wide cursor.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<UserAccount> accounts;
    setpwent();
    while (const passwd* entry = getpwent()) {
        // The next getpwent may overwrite the entry, so its strings are copied now.
        accounts.push_back({entry->pw_name != nullptr ? entry->pw_name : "", entry->pw_uid, entry->pw_gid,
                            entry->pw_dir != nullptr ? entry->pw_dir : ""});
    }
    endpwent();
    return accounts;
}

}  // namespace platform
