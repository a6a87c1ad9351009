/*
 * Checks platform::FileManager against real files. The tests lay out their own tree in a temporary
 * directory, call the static helpers on it, and then look at the disk itself, by lstat, stat or a
 * read, as well as at the returned value. Where a result depends on TMPDIR or HOME, the variable
 * is overridden in a scope that covers just the calls meant to see it.
 */
#include "platform/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/TestSupport.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(FileManagerTest, TemporaryDirectoryTakesOnlyAPrivateTmpdir) {
    TempDir temp;
    const std::string privateDir = temp / "private";
    const std::string shared = temp / "shared";
    std::filesystem::create_directory(privateDir);
    std::filesystem::create_directory(shared);
    // The mode create_directory gives depends on the umask, while chmod sets exactly these bits,
    // so the two directories differ in the way the test needs whatever umask it runs under.
    chmod(privateDir.c_str(), 0700);
    chmod(shared.c_str(), 01777);  // like /tmp: others may write, so files there can be swapped
    const std::string link = temp / "link";
    // The link leads to the very directory that is accepted under its own name, so its refusal
    // below can come only from its being a link.
    std::filesystem::create_directory_symlink(privateDir, link);

    {
        ScopedEnv env("TMPDIR", privateDir);
        EXPECT_EQ(platform::FileManager::temporaryDirectory(), privateDir + "/");
    }
    const std::string fallback = "/tmp/TsUninstall-" + std::to_string(geteuid()) + "/";
    for (const std::string& rejected : {shared, link, std::string("relative/dir"), temp / "missing"}) {
        ScopedEnv env("TMPDIR", rejected);
        const std::string chosen = platform::FileManager::temporaryDirectory();
        EXPECT_EQ(chosen, fallback) << rejected;
        struct stat info {};
        ASSERT_EQ(lstat(chosen.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The fallback has to be as private as an accepted TMPDIR. Nothing here removes it between
        // the four passes, so the later ones also cover a fallback that already exists.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
    }
}

TEST(FileManagerTest, CopyKeepsModeAndNeverOverwrites) {
    TempDir temp;
    testsupport::writeFile(temp / "script.sh", "#!/bin/sh\necho hi\n");
    // 0751 is what neither a new file nor a new program gets under the common umask 022 (0644 and
    // 0755), so finding it on the copy shows that the mode was carried over.
    chmod((temp / "script.sh").c_str(), 0751);
    ASSERT_TRUE(platform::FileManager::copyItem(temp / "script.sh", temp / "copy.sh"));
    struct stat info {};
    ASSERT_EQ(stat((temp / "copy.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    EXPECT_EQ(testsupport::readFile(temp / "copy.sh"), "#!/bin/sh\necho hi\n");

    testsupport::writeFile(temp / "other", "keep");
    EXPECT_FALSE(platform::FileManager::copyItem(temp / "script.sh", temp / "other"));
    EXPECT_EQ(testsupport::readFile(temp / "other"), "keep");
    EXPECT_FALSE(platform::FileManager::copyItem(temp / "missing", temp / "new"));
    EXPECT_FALSE(platform::FileManager::fileExists(temp / "new"));
}

TEST(FileManagerTest, ListingExistenceAndRemoval) {
    TempDir temp;
    testsupport::writeFile(temp / "dir/.hidden", "");
    testsupport::writeFile(temp / "dir/sub/file", "x");
    std::filesystem::create_symlink(temp / "dir/sub", temp / "dir/link");
    std::filesystem::create_symlink(temp / "nowhere", temp / "dangling");

    auto names = platform::FileManager::contentsOfDirectory(temp / "dir");
    ASSERT_TRUE(names.has_value());
    // The order of directory entries is unspecified, so they are sorted before the comparison. The
    // list holds bare names, includes hidden ones, leaves out "." and "..", and does not descend
    // into sub.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "link", "sub"}));
    EXPECT_FALSE(platform::FileManager::contentsOfDirectory(temp / "dir/.hidden").has_value());
    EXPECT_FALSE(platform::FileManager::contentsOfDirectory(temp / "missing").has_value());

    bool isDirectory = false;
    EXPECT_TRUE(platform::FileManager::fileExists(temp / "dir", isDirectory));
    EXPECT_TRUE(isDirectory);
    // The flag is still true from the call before, so the call has to write false itself for the
    // next check to hold.
    EXPECT_TRUE(platform::FileManager::fileExists(temp / "dir/.hidden", isDirectory));
    EXPECT_FALSE(isDirectory);
    // Existence is judged through the link: the link is there, but its target is not.
    EXPECT_FALSE(platform::FileManager::fileExists(temp / "dangling"));
    EXPECT_FALSE(platform::FileManager::fileExists(""));

    // Removing a tree never follows a link out of it.
    testsupport::writeFile(temp / "outside/keep", "k");
    std::filesystem::create_symlink(temp / "outside", temp / "dir/out");
    EXPECT_TRUE(platform::FileManager::removeItem(temp / "dir"));
    EXPECT_FALSE(platform::FileManager::fileExists(temp / "dir"));
    EXPECT_EQ(testsupport::readFile(temp / "outside/keep"), "k");
    EXPECT_FALSE(platform::FileManager::removeItem(temp / "dir"));
}

TEST(FileManagerTest, HomeComesFromAnAbsoluteHomeVariable) {
    {
        TempDir temp;
        testsupport::makeDirectories(temp / "Users/ann");
        ScopedEnv env("HOME", temp / "Users/ann");
        EXPECT_EQ(platform::FileManager::homeDirectory(), temp / "Users/ann");
    }
    // A relative HOME is passed over. What comes instead depends on the machine, so only its form
    // can be checked: empty or absolute.
    ScopedEnv env("HOME", std::string("relative"));
    const std::string fromDatabase = platform::FileManager::homeDirectory();
    EXPECT_NE(fromDatabase, "relative");
    EXPECT_TRUE(fromDatabase.empty() || fromDatabase.front() == '/');
}

}  // namespace
