// Where a privileged tool starts for a path: below the last folder that somebody other
// than root may write, reached without following a link.
#include "platform/FolderAnchor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The kernel shows each open descriptor as a link to what it refers to, so this names the folder
// really opened instead of the one asked for.
std::string folderOf(const platform::FolderAnchor& anchor) {
    return fs::read_symlink("/proc/self/fd/" + std::to_string(anchor.folder.get())).string();
}

TEST(FolderAnchorTest, StartsBelowTheLastFolderOthersMayWrite) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the folders must belong to root, as the product's do";
    }
    const testsupport::TempDir temp;  // root's, 0700, inside the sticky /tmp
    const std::string base = temp.path();
    // The rest of an anchor is relative to its folder, so for one that starts at "/" it is the
    // whole path without the leading slash: /tmp/x/a/b/f leaves tmp/x/a/b/f.
    const std::string fromRoot = base.substr(1);
    // A row's layOut runs just before its path is resolved. The rows share one base folder but use
    // different names in it, so none disturbs the layout of another.
    struct Case {
        const char* name;
        std::function<void()> layOut;
        std::string path;
        std::string folder;  // where the tool starts; empty: the opening fails
        std::string rest;
        bool gone;
    };
    const std::vector<Case> cases = {
        {"root's folders in the sticky temporary folder, which nobody else may replace",
         [&] { testsupport::writeFile(base + "/a/b/f", "x"); }, base + "/a/b/f", "/", fromRoot + "/a/b/f",
         false},
        {"another user's folder in a sticky folder",
         [&] {
             // In a sticky folder an entry can be renamed or removed by its own owner, besides the
             // folder's owner and root. As x belongs to another user it can be swapped, so the
             // tool must start inside it, with only f left to resolve. Root's own folders in the
             // first row cannot be swapped that way, and there the start stays at "/".
             testsupport::writeFile(base + "/s/x/f", "x");
             fs::permissions(base + "/s", fs::perms::all | fs::perms::sticky_bit);
             // A failed ASSERT in here returns from the lambda only; the loop still goes on to the
             // checks of this row.
             ASSERT_EQ(chown((base + "/s/x").c_str(), 65534, 65534), 0);
         },
         base + "/s/x/f", base + "/s/x", "f", false},
        {"a folder another user owns",
         [&] {
             // The owner of u can replace c although c is root's, so the start is c, already
             // opened, and not u.
             testsupport::writeFile(base + "/u/c/f", "x");
             ASSERT_EQ(chown((base + "/u").c_str(), 65534, 65534), 0);
         },
         base + "/u/c/f", base + "/u/c", "f", false},
        {"the entry's own folder may be written by all",
         [&] {
             // Everybody can swap f here, but w itself stands in a folder that others cannot
             // write, so w is the start and f is left as the rest.
             testsupport::writeFile(base + "/w/f", "x");
             fs::permissions(base + "/w", fs::perms::all);
         },
         base + "/w/f", base + "/w", "f", false},
        {"a group of users may write a folder",
         [&] {
             // Write permission for the group is enough to count as writable by others, even with
             // root as the owner.
             testsupport::writeFile(base + "/g/d/f", "x");
             ASSERT_EQ(chown((base + "/g").c_str(), 0, 100), 0);
             fs::permissions(base + "/g", fs::perms(0775));
         },
         base + "/g/d/f", base + "/g/d", "f", false},
        {"a folder swapped for a link after the check",
         [&] {
             // The link leads to a real folder, and is still refused instead of followed.
             testsupport::makeDirectories(base + "/real");
             fs::create_directory_symlink(base + "/real", base + "/l");
         },
         base + "/l/f", "", "", false},
        {"a file where a folder was", [&] { testsupport::writeFile(base + "/file", "x"); }, base + "/file/f",
         "", "", false},
        {"a missing folder only root may make", [] {}, base + "/missing/f", "/", fromRoot + "/missing/f",
         false},
        {"a missing folder in a folder all may write",
         [&] {
             // A folder missing here gives an anchor marked gone, while one missing where only
             // root may write gives an ordinary anchor at "/" that is not gone.
             testsupport::makeDirectories(base + "/open");
             fs::permissions(base + "/open", fs::perms::all);
         },
         base + "/open/missing/f", "", "", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.layOut();
        std::string why;
        const std::optional<platform::FolderAnchor> anchor = platform::anchorFor(row.path, &why);
        // This must come before the test for an empty folder: the row for a vanished folder leaves
        // that field empty too, yet expects an anchor and no failure.
        if (row.gone) {
            ASSERT_TRUE(anchor.has_value()) << why;
            EXPECT_TRUE(anchor->gone);
            continue;
        }
        if (row.folder.empty()) {
            EXPECT_FALSE(anchor.has_value());
            // The reason is checked as well, so that a refusal on other grounds does not pass for
            // this one.
            EXPECT_NE(why.find("is no longer a folder"), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(anchor.has_value()) << why;
        EXPECT_FALSE(anchor->gone);
        EXPECT_EQ(folderOf(*anchor), row.folder);
        EXPECT_EQ(anchor->rest, row.rest);
    }
}

// While a RootOnlyFolders lives, a folder found to be root's alone is not looked at again
// (only root could have changed it since); one that others may change is looked at every
// time, and once the memo is gone every folder is looked at afresh. It needs a temporary
// folder reached from "/" through folders that only root may change, which the sticky
// /tmp is not: tests/e2e/test_root_only_folders.sh runs it in the sandbox with TMPDIR in
// its /Library.
TEST(FolderAnchorTest, RemembersRootsOwnFoldersOnlyWhileTheMemoLives) {
    const char* inSandbox = std::getenv("TS_SANDBOX");
    if (geteuid() != 0 || inSandbox == nullptr || std::string(inSandbox) != "1") {
        GTEST_SKIP() << "needs root's own folders from \"/\" down: runs as root inside scripts/sandbox";
    }
    const testsupport::TempDir temp;
    const std::string base = temp.path();
    const std::string entry = base + "/a/b/f";
    testsupport::writeFile(entry, "x");
    const auto handTo = [&](uid_t owner) { ASSERT_EQ(chown((base + "/a").c_str(), owner, 0), 0); };
    // Where the tool would start for the entry, as "folder|rest".
    const auto start = [&] {
        std::string why;
        const std::optional<platform::FolderAnchor> anchor = platform::anchorFor(entry, &why);
        return anchor ? folderOf(*anchor) + "|" + anchor->rest : "refused: " + why;
    };
    const std::string fromTheTop = "/|" + base.substr(1) + "/a/b/f";
    const std::string belowTheOthers = base + "/a/b|f";
    {
        const platform::RootOnlyFolders memo;
        EXPECT_EQ(start(), fromTheTop);
        handTo(65534);
        EXPECT_EQ(start(), fromTheTop) << "a folder found root's alone is not looked at again";
    }
    EXPECT_EQ(start(), belowTheOthers) << "the memo's end forgets it";
    {
        const platform::RootOnlyFolders memo;
        EXPECT_EQ(start(), belowTheOthers);
        EXPECT_EQ(start(), belowTheOthers) << "a folder others may change is never taken for root's";
        handTo(0);
        EXPECT_EQ(start(), fromTheTop) << "a folder others could change is looked at again";
    }
}

// A name swapped for a link after the anchor was taken is acted on as that link: the tool
// started from the anchor never reaches what the link points at.
TEST(FolderAnchorTest, ASwapAfterTheAnchorIsActedOnAsTheLink) {
    const testsupport::TempDir temp;
    const std::string base = temp.path();
    testsupport::writeFile(base + "/victim/keep.txt", "keep");
    testsupport::writeFile(base + "/w/item/f", "x");
    // With w open to all, the anchor is w itself and the rest is the single name that gets swapped
    // below.
    fs::permissions(base + "/w", fs::perms::all);
    std::string why;
    const std::optional<platform::FolderAnchor> anchor = platform::anchorFor(base + "/w/item", &why);
    ASSERT_TRUE(anchor.has_value()) << why;
    ASSERT_EQ(anchor->rest, "item");
    fs::remove_all(base + "/w/item");
    fs::create_directory_symlink(base + "/victim", base + "/w/item");
    // The command inherits the working directory, so it starts from the opened folder and is given
    // nothing but the relative name. The name has no trailing slash, hence rm takes away the link
    // and not what lies behind it.
    ASSERT_EQ(fchdir(anchor->folder.get()), 0);
    const int status = std::system("/bin/rm -rf -- item");
    // The working directory belongs to the whole process, so it is moved out of the temporary tree
    // before the results are checked.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(status, 0);
    // symlink_status looks at the name itself; a plain exists would follow a link that was left
    // over.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base + "/w/item")));
    EXPECT_EQ(testsupport::readFile(base + "/victim/keep.txt"), "keep");
}

// The one opening that serves a removal as both the resolution and the anchor of a path:
// only where the path is its own real path, and then with anchorFor's very anchor.
TEST(FolderAnchorTest, AnchorsInTheSameOpeningOnlyAPathThatIsItsOwnRealPath) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the folders must belong to root, as the product's do";
    }
    const testsupport::TempDir temp;
    const std::string base = temp.path();
    testsupport::writeFile(base + "/a/b/f", "x");
    testsupport::makeDirectories(base + "/real");
    fs::create_directory_symlink(base + "/real", base + "/l");
    fs::create_symlink("/etc", base + "/a/link");
    testsupport::writeFile(base + "/file", "x");
    struct Case {
        std::string path;
        bool ownRealPath;
    };
    std::vector<Case> cases = {
        {base + "/a/b/f", true},       {base + "/a/b/not-there", true},
        {base + "/a/link", true},  // the entry is not followed: the tool acts on the link
        {base + "/l/f", false},    // a link on the way
        {base + "/missing/f", false},  {base + "/file/f", false},
        {base + "/a/../a/b/f", false},
    };
    // Folders that only root may change all the way from "/", as a system's are.
    struct stat usr {};
    struct stat lib {};
    if (lstat("/usr", &usr) == 0 && lstat("/usr/lib", &lib) == 0 && S_ISDIR(usr.st_mode) &&
        S_ISDIR(lib.st_mode) && usr.st_uid == 0 && lib.st_uid == 0 && (usr.st_mode & 022) == 0 &&
        (lib.st_mode & 022) == 0) {
        cases.push_back({"/usr/lib/ts-no-such-entry", true});
    }
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path);
        const std::optional<platform::FolderAnchor> once = platform::anchorForOwnRealPath(row.path);
        if (!row.ownRealPath) {
            EXPECT_FALSE(once.has_value());
            continue;
        }
        ASSERT_TRUE(once.has_value());
        std::string why;
        const std::optional<platform::FolderAnchor> anchor = platform::anchorFor(row.path, &why);
        ASSERT_TRUE(anchor.has_value()) << why;
        EXPECT_FALSE(once->gone);
        EXPECT_EQ(folderOf(*once), folderOf(*anchor));
        EXPECT_EQ(once->rest, anchor->rest);
        if (row.path.starts_with("/usr/")) {
            EXPECT_EQ(folderOf(*once), "/");
            EXPECT_EQ(once->rest, row.path.substr(1));
        }
    }
}

TEST(FolderAnchorTest, RefusesWhatIsNoPlainAbsolutePath) {
    // In turn: nothing at all, a relative path, the root, which has no entry name to act on, a
    // step upwards, and an empty component.
    for (const std::string path : {"", "relative/f", "/", "/a/../b", "/a//b"}) {
        SCOPED_TRACE(path);
        std::string why;
        EXPECT_FALSE(platform::anchorFor(path, &why).has_value());
        EXPECT_EQ(why, "not a plain absolute path");
    }
}

}  // namespace
