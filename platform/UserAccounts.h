// The machine's user accounts as the password database lists them: the name, the ids and
// the home folder of each, read in one pass.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct UserAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;  // as the database writes it
};

// Every account, in the database's order. One walk of the database, however long it is.
std::vector<UserAccount> readUserAccounts();

}  // namespace platform
