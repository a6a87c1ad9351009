// A run for every user: which accounts' homes it acts in, how a listed "~" path maps into
// each, and a whole job in three homes (one with the product's files, one without, one
// whose user planted a link into another's home), whose rewritten Dock list keeps its
// user's owner and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/UninstallPlan.h"
#include "TsUninstall/UninstallPlanner.h"
#include "TsUninstall/UserHomes.h"
#include "platform/Authorization.h"
#include "platform/PropertyList.h"

namespace {

namespace fs = std::filesystem;
using enginetest::arrayEntry;
using enginetest::plistDocument;
using enginetest::stringEntry;
using platform::PropertyList;

// The expected values are text alone: no folder is made for /Users/alice, so the mapping has to
// come out the same whether or not that home exists on the machine running the test.
TEST(UserHomesTest, AListedTildePathMapsIntoEachHomeAndNowhereElse) {
    struct Case {
        const char* listed;
        std::optional<std::string> expected;
    };
    // A path may use ".." as long as it stays in the home: "~/Library/../Documents" folds to
    // /Users/alice/Documents, while "~/../bob/Documents" would fold to /Users/bob/Documents and so
    // gives nothing. A name right after the tilde gives nothing either, even "~alice" when the
    // home is alice's own.
    const Case cases[] = {
        {"~", "/Users/alice"},
        {"~/Library/Caches/x", "/Users/alice/Library/Caches/x"},
        {"~//Library/./Caches/", "/Users/alice/Library/Caches"},
        {"~/Library/../Documents", "/Users/alice/Documents"},
        {"~/../bob/Documents", std::nullopt},
        {"~/..", std::nullopt},
        {"~bob/Library", std::nullopt},
        {"~alice", std::nullopt},
        {"/Library/Caches/x", std::nullopt},
        {"Library/x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listedPathInHome(c.listed, "/Users/alice"), c.expected) << c.listed;
    }
}

// Each account is built to meet one rule, and the rows expect three homes to be acted in and
// fourteen to be skipped.
TEST(UserHomesTest, HomesThatCannotBeTrustedAreSkippedAndSaySo) {
    const testsupport::TempDir temp;
    const std::string users = temp / "Users";
    // alice/nested is a home within a home, run is later passed as the running user's home, and
    // elsewhere-target exists so that inside-link has a folder to lead to.
    for (const char* folder : {"alice", "bob", "alice/nested", "run", "elsewhere-target/x"}) {
        testsupport::makeDirectories(users + "/" + folder);
    }
    testsupport::makeDirectories(temp / "outside");
    fs::create_symlink("/etc", users + "/to-etc");
    fs::create_symlink("/", users + "/to-root");
    fs::create_symlink(temp / "outside", users + "/to-outside");
    fs::create_symlink(users + "/bob", users + "/bob-link");
    // A relative target is resolved from the folder that holds the link, so this one stays below
    // Users, unlike the links to /etc, / and outside.
    fs::create_symlink("elsewhere-target", users + "/inside-link");
    testsupport::writeFile(users + "/a-file", "");

    struct Case {
        const char* user;
        std::string home;
        std::optional<std::string> skipped;  // a part of the reason; absent: acted in
    };
    // The order counts. alice and bob stand before the accounts that reach the same folders, and
    // the rows expect the earlier account to keep the home and the later one to be skipped with
    // the earlier one's name in the reason. Other spellings, such as "//bob/" or "/alice/.", have
    // to be recognised as the same folder for that to work.
    const std::vector<Case> cases = {
        {"alice", users + "/alice", std::nullopt},
        {"bob", users + "//bob/", std::nullopt},
        {"linked", users + "/inside-link", std::nullopt},
        {"shares", users + "/bob-link", "the home is bob's too"},
        {"twice", users + "/alice/.", "the home is alice's too"},
        {"nested", users + "/alice/nested", "inside alice's home"},
        {"root", "/", "the home is /"},
        {"daemon", "/usr/sbin", "the home is protected: inside a system folder"},
        {"nobody", temp / "outside", "not below /Users or /home"},
        {"missing", users + "/gone", "does not exist"},
        {"file", users + "/a-file", "not a folder"},
        {"etc", users + "/to-etc", "leads to /etc, outside"},
        {"slash", users + "/to-root", "leads to /, outside"},
        {"outside", users + "/to-outside", "outside /Users and /home"},
        {"relative", "Users/alice", "no home folder"},
        {"none", "", "no home folder"},
        {"running", users + "/run", "the running user's home"},
    };
    std::vector<platform::UserAccount> accounts;
    for (const Case& c : cases) {
        // All accounts share one uid and gid, so a home can be accepted or skipped only for its
        // name and path, not for its owner's ids.
        accounts.push_back({c.user, 1000, 1000, c.home});
    }
    // The temporary Users folder takes the place of the real parent folders of homes. The last
    // argument names a folder that exists and would otherwise pass, so the "running" row is
    // skipped for being the running user's home and for nothing else.
    const UserHomes homes = chooseUserHomes(accounts, {users}, users + "/run");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const auto acted = std::find_if(homes.users.begin(), homes.users.end(),
                                        [&](const UserHome& home) { return home.user == c.user; });
        const auto skipped = std::find_if(homes.skipped.begin(), homes.skipped.end(),
                                          [&](const SkippedUser& home) { return home.user == c.user; });
        // Both lists are searched for each user, since a home that is skipped but also acted in
        // would be as wrong as one that is in neither list.
        if (c.skipped) {
            EXPECT_EQ(acted, homes.users.end());
            ASSERT_NE(skipped, homes.skipped.end());
            EXPECT_NE(skipped->reason.find(*c.skipped), std::string::npos) << skipped->reason;
            // The skipped entry keeps the account's own spelling of the home, for instance
            // "Users/alice" or the empty text, not a resolved path.
            EXPECT_EQ(skipped->home, c.home);
        } else {
            ASSERT_NE(acted, homes.users.end());
            EXPECT_EQ(skipped, homes.skipped.end());
        }
    }
    // With each name found in exactly one list, equal totals (3 + 14 = 17) rule out a user who is
    // listed twice.
    EXPECT_EQ(homes.users.size() + homes.skipped.size(), cases.size());
    const auto linked = std::find_if(homes.users.begin(), homes.users.end(),
                                     [](const UserHome& home) { return home.user == "linked"; });
    ASSERT_NE(linked, homes.users.end());
    // Both forms are kept: home is the path as the account gives it, realHome the folder reached
    // once the link is followed.
    EXPECT_EQ(linked->home, users + "/inside-link");
    EXPECT_EQ(linked->realHome, users + "/elsewhere-target");
}

// These are relative to a home and have no leading slash, so the same constant serves after "~/"
// in the path list and after a real home's path. kDefaults and kDock are not in the path list:
// what happens to them comes from the job's own steps for defaults and Dock tiles.
constexpr const char* kSupport = "Library/Application Support/Tessarin 2019";
constexpr const char* kCaches = "Library/Caches/com.orvane.tessarin2019";
constexpr const char* kDefaults = "Library/Preferences/com.orvane.tessarin2019.plist";
constexpr const char* kDock = "Library/Preferences/com.apple.dock.plist";

// Builds one Dock entry with its URL at tile-data, file-data, _CFURLString. The dictionaries are
// filled from the innermost outwards, so each is complete when it is put into the next.
PropertyList tile(const std::string& url) {
    PropertyList fileData = PropertyList::makeDictionary();
    fileData.set("_CFURLString", PropertyList::makeString(url));
    PropertyList tileData = PropertyList::makeDictionary();
    tileData.set("file-data", fileData);
    PropertyList entry = PropertyList::makeDictionary();
    entry.set("tile-data", tileData);
    return entry;
}

// Three users below a folder of the test's: alice used the product, bob did not but keeps
// a folder of the product's name in his Documents (and a corrupt Dock list), and mallory made her Application
// Support a link to bob's Documents and her Dock list a link to a file that is not hers.
class AllUsersJobTest : public enginetest::JobTest {
protected:
    // The steps depend on each other: the files come first, then their owners are changed, and
    // only then are the homes chosen, because a home that does not exist yet would be skipped.
    AllUsersJobTest() {
        m_backend->runTools = true;  // rm acts on the layout
        const std::string t = m_folder.temp();
        // REMOVE_IF_EMPTY has one path of the machine and one per-home path of the same name, so
        // the job has to treat a listed "~" path once per user and a plain path once.
        m_folder.writePathList(plistDocument(
            stringEntry("TESS_BUNDLE_DIR", m_folder.productBundle()) + "<key>REMOVE_LIST</key><dict>\n" +
            arrayEntry("FILES", {m_folder.productBundle()}) + "<key>DIRECTORIES</key><dict>\n" +
            arrayEntry("REMOVE", {std::string("~/") + kSupport, std::string("~/") + kCaches}) +
            arrayEntry("REMOVE_IF_EMPTY", {t + "/Library/Orvane/", "~/Library/Orvane/"}) +
            "</dict></dict>\n" + arrayEntry("RECEIPT_LIST", {"com.orvane.tessarin2019.app"})));
        testsupport::makeDirectories(t + "/Library/Orvane");
        const std::string alice = users() + "/alice";
        const std::string bob = users() + "/bob";
        const std::string mallory = users() + "/mallory";
        testsupport::writeFile(alice + "/" + kSupport + "/data.db", "alice's");
        testsupport::writeFile(alice + "/" + kCaches + "/cache", "alice's");
        testsupport::writeFile(alice + "/" + kDefaults, "<plist><dict/></plist>");
        testsupport::writeFile(alice + "/Library/Preferences/other.plist", "kept");
        // Through mallory's link her Library/Application Support/Tessarin 2019 is this very
        // folder. A removal that followed the link would delete bob's thesis.
        testsupport::writeFile(bob + "/Documents/Tessarin 2019/thesis.txt", "bob's");
        testsupport::makeDirectories(alice + "/Library/Orvane");            // empty: it goes
        testsupport::writeFile(bob + "/Library/Orvane/mine.txt", "bob's");  // not empty: it stays
        testsupport::writeFile(bob + "/" + kDock, "bplist00 cut short");    // a corrupt Dock list
        // Creating a link does not create the folders above it, so mallory's Library has to exist
        // before the two links are made.
        testsupport::makeDirectories(mallory + "/Library/Preferences");
        testsupport::writeFile(t + "/secret", "not a Dock list");
        fs::create_symlink(bob + "/Documents", mallory + "/Library/Application Support");
        fs::create_symlink(t + "/secret", mallory + "/" + kDock);

        PropertyList apps = PropertyList::makeArray();
        apps.append(tile("file:///Applications/Other.app/"));
        // The product's tile holds a file URL with spaces escaped and a slash at the end, so the
        // job has to match it to the bundle's plain path. The other tile is there to survive.
        apps.append(tile("file://" + escaped(m_folder.productBundle()) + "/"));
        PropertyList dock = PropertyList::makeDictionary();
        dock.set("persistent-apps", apps);
        EXPECT_TRUE(dock.writeFile(alice + "/" + kDock, platform::PlistFormat::Binary));
        // The mode differs from the usual 0644, so a rewrite that makes a fresh file without
        // copying the mode shows up in the test.
        chmod((alice + "/" + kDock).c_str(), 0640);
        // As root the homes belong to their users, as on a machine; otherwise to this user.
        m_uid = geteuid() == 0 ? 65534 : geteuid();
        m_gid = geteuid() == 0 ? 65534 : getegid();
        if (geteuid() == 0) {
            // The iterator does not follow links to folders, and lchown changes a link itself and
            // not its target, so the file that mallory's Dock link points to keeps its owner. This
            // runs after the last file is written; a file made later would belong to root.
            for (const auto& entry : fs::recursive_directory_iterator(users())) {
                EXPECT_EQ(lchown(entry.path().c_str(), m_uid, m_gid), 0) << entry.path();
            }
        }
        // The ids are the ones the files were just given, so a Dock list handed back to its user
        // can be compared with m_uid and m_gid. The daemon account is there to be skipped: its
        // home is not below the Users folder.
        m_homes = chooseUserHomes({{"alice", m_uid, m_gid, alice},
                                   {"bob", m_uid, m_gid, bob},
                                   {"mallory", m_uid, m_gid, mallory},
                                   {"daemon", 1, 1, "/usr/sbin"}},
                                  {users()}, m_folder.home());
        platform::AuthorizationItem right{platform::kAuthorizationRightAdmin, 0, nullptr, 0};
        platform::AuthorizationRights rights{1, &right};
        // EXPECT is used because a fatal ASSERT cannot stand in a constructor. After a failure
        // here the test body still runs, with the handle not granted.
        EXPECT_EQ(platform::AuthorizationCreate(&rights, nullptr, 19, &m_handle),
                  platform::errAuthorizationSuccess);
    }
    // The body of this destructor runs before the members and the base fixture are destroyed, so
    // the handle is given back while the backend is still there.
    ~AllUsersJobTest() override {
        platform::AuthorizationFree(m_handle, platform::kAuthorizationFlagDefaults);
    }

    // Escapes spaces only: "/A B" has one at index 2 and becomes "/A%20B". The search resumes at
    // the replacement, which contains no space, so the loop ends.
    static std::string escaped(std::string text) {
        for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at)) {
            text.replace(at, 1, "%20");
        }
        return text;
    }
    std::string users() const { return m_folder.temp() + "/Users"; }

    // Returns the first match, or null when there is none. An empty item matches any item of that
    // kind and user, while an empty user matches only entries without a user. The pointer leads
    // into the record's own list, so it is valid only as long as that list is alive and unchanged.
    const PlanItem* find(const UninstallRecord& record, PlanItemKind kind, const std::string& user,
                         const std::string& item = "") const {
        for (const PlanItem& entry : record.items) {
            if (entry.kind == kind && entry.user == user && (item.empty() || entry.item == item)) {
                return &entry;
            }
        }
        return nullptr;
    }

    uid_t m_uid = 0;
    gid_t m_gid = 0;
    UserHomes m_homes;
    platform::AuthorizationRef m_handle = nullptr;
    // Declared before the recorder that writes to it: members are destroyed in reverse order, so
    // the recorder is gone before the vector is.
    std::vector<std::string> m_shell;
    // Commands sent to this runner are noted as one line and reported as successful without being
    // started, so no real Dock is restarted.
    platform::ScopedServices m_shellRecorder{{.programRunner = [this](const std::vector<std::string>& words) {
        m_shell.push_back(testsupport::commandLine(words));
        return 0;
    }}};
};

TEST_F(AllUsersJobTest, EachHomeLosesTheProductsItemsAloneAndKeepsItsOwners) {
    ASSERT_EQ(m_homes.users.size(), 3U);
    ASSERT_EQ(m_homes.skipped.size(), 1U);
    const std::string alice = users() + "/alice";
    const std::string mallory = users() + "/mallory";

    // The plan has to be made before the run, while the files it judges are still there. It uses a
    // job of its own in a separate block, so that no state of the planning job reaches the run.
    UninstallRecord plan;
    {
        TsUninstallImp job;
        job.setUserHomes(m_homes);
        plan = UninstallPlanner(job).plan();
    }
    // The job gets a pointer to this record and fills it during the run, so the record is declared
    // first and outlives the job.
    UninstallRecord record;
    TsUninstallImp job;
    job.setRecord(&record);
    job.setUserHomes(m_homes);
    EXPECT_EQ(job.UninstallTessarinApp(false, &m_handle), kUninstallDone);

    // What stays and what goes, in every home.
    EXPECT_FALSE(fs::exists(alice + "/" + kSupport));
    EXPECT_FALSE(fs::exists(alice + "/" + kCaches));
    EXPECT_FALSE(fs::exists(alice + "/" + kDefaults));
    EXPECT_EQ(testsupport::readFile(alice + "/Library/Preferences/other.plist"), "kept");
    EXPECT_EQ(testsupport::readFile(users() + "/bob/Documents/Tessarin 2019/thesis.txt"), "bob's");
    EXPECT_EQ(testsupport::readFile(users() + "/bob/" + kDock), "bplist00 cut short");
    EXPECT_FALSE(fs::exists(alice + "/Library/Orvane"));
    EXPECT_EQ(testsupport::readFile(users() + "/bob/Library/Orvane/mine.txt"), "bob's");
    // is_symlink looks at the link without following it: the links themselves have to stay, as
    // well as what they lead to.
    EXPECT_TRUE(fs::is_symlink(mallory + "/Library/Application Support"));
    EXPECT_TRUE(fs::is_symlink(mallory + "/" + kDock));
    EXPECT_EQ(testsupport::readFile(m_folder.temp() + "/secret"), "not a Dock list");

    // Alice's Dock list lost the product's tile alone and is still hers, with its mode.
    const std::optional<PropertyList> dock = PropertyList::readDictionaryFile(alice + "/" + kDock);
    ASSERT_TRUE(dock);
    ASSERT_EQ(dock->get("persistent-apps")->size(), 1U);
    struct stat info {};
    ASSERT_EQ(stat((alice + "/" + kDock).c_str(), &info), 0);
    // As root this shows that the rewritten file was handed back, since a file newly made by root
    // would otherwise be root's. For any other user m_uid is simply the user running the test.
    EXPECT_EQ(info.st_uid, m_uid);
    EXPECT_EQ(info.st_gid, m_gid);
    // st_mode also carries the file type; the mask leaves the permission bits, so 0100640 becomes
    // 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(std::count(m_shell.begin(), m_shell.end(), "/usr/bin/killall -TERM Dock"), 1)
        << "the Dock is restarted once";

    // The plan and the record name each item with its user, and agree on every decision.
    for (const UninstallRecord* r : {&plan, &record}) {
        SCOPED_TRACE(r == &plan ? "plan" : "run");
        // The refused entry is listed under the path in mallory's own home, not under the place in
        // bob's Documents that the link leads to.
        const PlanItem* planted = find(*r, PlanItemKind::Path, "mallory", mallory + "/" + kSupport);
        ASSERT_NE(planted, nullptr);
        EXPECT_EQ(planted->decision.action, PlanAction::Refuse);
        EXPECT_NE(planted->decision.reason.find("outside the home " + mallory), std::string::npos)
            << planted->decision.reason;
        const PlanItem* malloryDock = find(*r, PlanItemKind::DockTile, "mallory");
        ASSERT_NE(malloryDock, nullptr);
        // A Dock list that is a link gives Keep, not Refuse as for the listed path, and bob's
        // corrupt list below gives Keep too.
        EXPECT_EQ(malloryDock->decision.action, PlanAction::Keep);
        EXPECT_NE(find(*r, PlanItemKind::Path, "alice", alice + "/" + kSupport), nullptr);
        EXPECT_EQ(find(*r, PlanItemKind::DockTile, "alice")->decision.action, PlanAction::Remove);
        // The fixture makes no defaults file for bob, yet the decision is Remove: it does not
        // depend on the file being there.
        EXPECT_EQ(find(*r, PlanItemKind::Defaults, "bob")->decision.action, PlanAction::Remove);
        EXPECT_EQ(find(*r, PlanItemKind::DockTile, "bob")->decision.action, PlanAction::Keep);
        // The item is recorded without the slash that ends the listed "~/Library/Orvane/", so a
        // search with the slash would find nothing.
        EXPECT_EQ(find(*r, PlanItemKind::Path, "bob", users() + "/bob/Library/Orvane")->decision.reason,
                  "not empty");
        const PlanItem* receipt = find(*r, PlanItemKind::Receipt, "");
        EXPECT_EQ(receipt, nullptr) << "a receipt is the machine's";
        ASSERT_TRUE(r->skippedUsers);
        EXPECT_EQ(r->skippedUsers->front().user, "daemon");
    }
    // Fatal, because the loop below uses one index for both lists. The comparison also fixes the
    // order of the items, but leaves their reasons out.
    ASSERT_EQ(plan.items.size(), record.items.size());
    for (size_t i = 0; i < plan.items.size(); ++i) {
        SCOPED_TRACE(record.items[i].item);
        EXPECT_EQ(plan.items[i].kind, record.items[i].kind);
        EXPECT_EQ(plan.items[i].item, record.items[i].item);
        EXPECT_EQ(plan.items[i].user, record.items[i].user);
        EXPECT_EQ(plan.items[i].decision.action, record.items[i].decision.action);
    }
    EXPECT_EQ(find(record, PlanItemKind::Path, "alice", alice + "/" + kCaches)->stillThere, false);
    EXPECT_EQ(find(record, PlanItemKind::Defaults, "alice")->stillThere, false);
    // The run itself returned kUninstallDone: a refused item does not make the job fail and shows
    // only in the exit status worked out from the record.
    EXPECT_EQ(exitStatusFor(record), kExitItemsStayed) << "the refused item stayed";
}

TEST_F(AllUsersJobTest, KeepingPersonalSettingsKeepsEveryUsersPaths) {
    UninstallRecord record;
    TsUninstallImp job;
    job.setRecord(&record);
    job.setUserHomes(m_homes);
    EXPECT_EQ(job.UninstallTessarinApp(true, &m_handle), kUninstallDone);
    const std::string alice = users() + "/alice";
    EXPECT_TRUE(fs::exists(alice + "/" + kSupport + "/data.db"));
    EXPECT_TRUE(fs::exists(alice + "/" + kCaches + "/cache"));
    EXPECT_FALSE(fs::exists(alice + "/" + kDefaults)) << "the defaults go also with -savepreferences";
    // A kept path is not left out of the record; it is listed with the decision Keep.
    EXPECT_EQ(find(record, PlanItemKind::Path, "alice", alice + "/" + kSupport)->decision.action,
              PlanAction::Keep);
}

}  // namespace
