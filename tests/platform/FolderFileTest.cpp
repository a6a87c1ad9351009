// Files of a folder that another user owns, read, replaced and removed by name in an
// opened folder: never through a link, and a replaced file keeps the owner and mode given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/FolderFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder with six entries of different kinds, plus a file outside it that
// two of them lead to, and an open descriptor through which the functions under test reach the
// entries by name.
class FolderFileTest : public ::testing::Test {
protected:
    FolderFileTest() {
        testsupport::writeFile(m_temp / "folder/plain", "plain bytes");
        testsupport::writeFile(m_temp / "elsewhere", "not the folder's");
        fs::create_symlink(m_temp / "elsewhere", m_temp / "folder/link");
        // By its type this is a regular file like any other; what gives it away is a link count of
        // two, shared with the file outside.
        fs::create_hard_link(m_temp / "elsewhere", m_temp / "folder/hardlink");
        mkfifo((m_temp / "folder/fifo").c_str(), 0600);
        fs::create_directory(m_temp / "folder/sub");
        // 100 bytes, to exceed the limit of 64 that the reading test passes.
        testsupport::writeFile(m_temp / "folder/large", std::string(100, 'x'));
        // An O_PATH descriptor cannot be read from, but it can serve as the starting folder for
        // calls that take a name relative to a descriptor.
        m_folder.reset(open((m_temp / "folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }

    // Declared before the descriptor and so destroyed after it: the folder is closed before its
    // tree goes.
    testsupport::TempDir m_temp;
    platform::UniqueFd m_folder;
};

TEST_F(FolderFileTest, ReadsOnlyARegularFileOfItsOwn) {
    struct Case {
        const char* name;
        bool readable;
    };
    // The fifo has no writer, so a plain blocking open for reading would hang the test instead of
    // failing it. The last name does exist, but leaves the folder.
    for (const Case& c :
         {Case{"plain", true}, Case{"link", false}, Case{"hardlink", false}, Case{"fifo", false},
          Case{"sub", false}, Case{"large", false}, Case{"missing", false}, Case{"../elsewhere", false}}) {
        std::string why;
        const std::optional<platform::FolderFile> file =
            platform::readFileIn(m_folder.get(), c.name, 64, &why);
        EXPECT_EQ(file.has_value(), c.readable) << c.name << ": " << why;
        if (!c.readable) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
    // Callers that do not want the reason may pass null for it.
    const std::optional<platform::FolderFile> plain =
        platform::readFileIn(m_folder.get(), "plain", 64, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->bytes, "plain bytes");
    EXPECT_EQ(plain->uid, geteuid());
}

TEST_F(FolderFileTest, AReplacedFileGetsTheOwnerAndModeGivenAndALinkIsReplacedNotFollowed) {
    // Root hands the file to another user as it would a user's Dock list; anybody else
    // can only give it to themselves.
    const uid_t uid = geteuid() == 0 ? 65534 : geteuid();
    const gid_t gid = geteuid() == 0 ? 65534 : getegid();
    // A regular file, a link and a name not yet taken: each must end up as a regular file with the
    // same owner, mode and bytes.
    for (const char* name : {"plain", "link", "new"}) {
        SCOPED_TRACE(name);
        std::string why;
        // 06640 is 0640 with the set-user-ID and set-group-ID bits added; only 0640 may arrive on
        // the file.
        ASSERT_TRUE(platform::replaceFileIn(m_folder.get(), name, "new bytes", uid, gid, 06640, &why)) << why;
        const std::string path = m_temp / "folder/" + name;
        struct stat info {};
        // lstat, so that a link still standing at the name would show as a link and fail the next
        // check.
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, uid);
        EXPECT_EQ(info.st_gid, gid);
        EXPECT_EQ(info.st_mode & 07777, 0640U) << "set-id bits are dropped";
        EXPECT_EQ(testsupport::readFile(path), "new bytes");
    }
    EXPECT_EQ(testsupport::readFile(m_temp / "elsewhere"), "not the folder's");
    // Nothing is left beside them.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_temp / "folder")) {
        ++entries;
    }
    EXPECT_EQ(entries, 7U);  // the six made, and "new"
    EXPECT_FALSE(platform::replaceFileIn(m_folder.get(), "sub", "x", uid, gid, 0600, nullptr));
    EXPECT_TRUE(fs::is_directory(m_temp / "folder/sub"));
}

TEST_F(FolderFileTest, RemovesALinkAsTheLinkAndNeverAFolder) {
    EXPECT_TRUE(platform::removeFileIn(m_folder.get(), "link", nullptr));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_temp / "folder/link")));
    EXPECT_EQ(testsupport::readFile(m_temp / "elsewhere"), "not the folder's");
    // A name that is already absent counts as removed, so success here means that nothing is left
    // at the name, not that something was deleted.
    EXPECT_TRUE(platform::removeFileIn(m_folder.get(), "missing", nullptr));
    std::string why;
    EXPECT_FALSE(platform::removeFileIn(m_folder.get(), "sub", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(platform::removeFileIn(m_folder.get(), "../elsewhere", nullptr));
    EXPECT_TRUE(fs::exists(m_temp / "elsewhere"));
}

}  // namespace
