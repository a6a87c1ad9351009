/*
 * Puts Dock preference files into a temporary home, calls RemoveDockIconIfExists on a
 * TsUninstallImp and compares the return value, the log, the file left on disk and the programs
 * started with what is expected. HOME and TMPDIR point into the fixture's ProductFolder, and the
 * program runner is replaced by one that records the command and answers 0, so a test can demand
 * that the Dock was told to quit or that nothing was started. Lists come from fixture files with
 * the product's location filled in, or are built in code. The last test forks, because its write
 * has to fail for lack of rights.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "EngineFixture.h"
#include "TsUninstall/TsUninstallImp.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Services.h"
#include "support/BinaryPlistWriter.h"

namespace {

using enginetest::ProductFolder;
using platform::PlistFormat;
using platform::PropertyList;

// Compared with the whole recorded command line, so a different signal, tool path or process name
// fails the test.
constexpr const char* kKillDock = "/usr/bin/killall -TERM Dock";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. In "Tessarin 2019.app" the space at 8 becomes "%20" and the search goes on at
// 11. `from` must not be empty: an empty string is found at each position and the loop would not
// end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class DockTest : public ::testing::Test {
protected:
    DockTest() : m_home("HOME", m_folder.home()), m_tmp("TMPDIR", m_folder.temp()) {}

    std::string dockFile() const { return m_folder.home() + "/Library/Preferences/com.apple.dock.plist"; }
    // Returns nothing because ASSERT_TRUE needs a void function. Its failure leaves this helper
    // alone, and the calling test runs on with the failure recorded.
    void writeDock(const PropertyList& list, PlistFormat format) const {
        testsupport::makeDirectories(m_folder.home() + "/Library/Preferences");
        ASSERT_TRUE(list.writeFile(dockFile(), format));
    }

    // The fixture's list with the product's location filled in as the Dock writes it:
    // a file URL whose spaces are "%20".
    PropertyList fixture(const std::string& name) const {
        const std::string url = "file://" + replaceAll(m_folder.productBundle(), " ", "%20") + "/";
        std::string upper = url;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        std::string xml = testsupport::readFile(std::string(TS_FIXTURES) + "/dock/" + name + ".plist");
        // The order of the two replacements does not matter: "@BUNDLE_URL@" does not occur inside
        // "@BUNDLE_URL_UPPER@", where an underscore follows "URL".
        xml = replaceAll(replaceAll(xml, "@BUNDLE_URL_UPPER@", upper), "@BUNDLE_URL@", url);
        std::optional<PropertyList> list = PropertyList::parse(xml);
        // EXPECT and not ASSERT, since the function returns a value. A fixture that does not parse
        // is reported by name, and an empty list is returned so that no empty optional is
        // dereferenced.
        EXPECT_TRUE(list) << name;
        return list.value_or(PropertyList());
    }

    // Declaration order counts here: m_folder is built first because m_home and m_tmp take their
    // paths from it, and m_commands is declared before m_services, whose runner appends to it, so
    // it also outlives that runner.
    ProductFolder m_folder;
    testsupport::ScopedEnv m_home;
    testsupport::ScopedEnv m_tmp;
    std::vector<std::string> m_commands;
    platform::ScopedServices m_services{{.programRunner = [this](const std::vector<std::string>& words) {
        m_commands.push_back(testsupport::commandLine(words));
        return 0;
    }}};
};

TEST_F(DockTest, RemovesTheLastMatchingTileAndEveryCopyOfIt) {
    struct Row {
        const char* fixture;       // absent file when null
        bool removed;              // true: saved and the Dock told to quit; false: the file untouched
        std::vector<size_t> kept;  // the entries of the saved list, by their place in the fixture
        bool unableLine;           // "Unable to retrieve ..." logged
    };
    // The numbers in `kept` count from 0 in the fixture, not in the saved list. "percent20" holds
    // Mail, the product and Notes Book, so {0, 2} says that the middle entry goes.
    const Row rows[] = {
        {"percent20", true, {0, 2}, false},     {"letter-case", true, {0}, false},
        {"two-different", true, {0, 1}, false}, {"two-identical", true, {1}, false},
        {"bad-escape", false, {}, false},       {"wrong-shape", true, {0, 1, 2, 3, 4, 5}, false},
        {"empty-list", false, {}, false},       {"no-list", false, {}, true},
        {"not-a-list", false, {}, true},        {nullptr, false, {}, true},
    };
    // One job serves all twenty passes, ten rows in two formats, so anything it carried over from
    // one call to the next would show up in a later row.
    TsUninstallImp job;
    for (const Row& row : rows) {
        for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
            SCOPED_TRACE(std::string(row.fixture ? row.fixture : "no file") +
                         (format == PlistFormat::Xml ? " (XML)" : " (binary)"));
            // Needed for the row without a fixture, which writes no file and would otherwise meet
            // the one left by the pass before.
            std::filesystem::remove(dockFile());
            m_commands.clear();
            std::optional<PropertyList> original;
            std::string bytes;
            if (row.fixture) {
                original = fixture(row.fixture);
                writeDock(*original, format);
                bytes = testsupport::readFile(dockFile());
            }

            testsupport::LogCapture log;
            EXPECT_EQ(job.RemoveDockIconIfExists(), row.removed);
            EXPECT_EQ(log.contains("Unable to retrieve persistent-apps from dock preferences."),
                      row.unableLine);
            if (!row.removed) {
                EXPECT_TRUE(m_commands.empty());
                // Compares bytes, so even rewriting the same list in another layout counts as a
                // change. Without a fixture both sides are empty strings, and the next check makes
                // sure that no file was created.
                EXPECT_EQ(row.fixture ? testsupport::readFile(dockFile()) : std::string(), bytes);
                EXPECT_EQ(std::filesystem::exists(dockFile()), row.fixture != nullptr);
                continue;
            }
            EXPECT_EQ(m_commands, std::vector<std::string>{kKillDock});
            // Starts as the opposite format, so the comparison below can succeed only if readFile
            // has stored the format it found. It shows that a binary list is saved as binary and
            // an XML list as XML.
            PlistFormat read = format == PlistFormat::Xml ? PlistFormat::Binary : PlistFormat::Xml;
            const std::optional<PropertyList> saved = PropertyList::readFile(dockFile(), &read);
            ASSERT_TRUE(saved);
            EXPECT_EQ(read, format);
            // Everything but the list is as it was; the list holds the kept entries alone.
            PropertyList expected = *original;
            PropertyList keptApps = PropertyList::makeArray();
            const PropertyList apps = *original->get("persistent-apps");
            // Builds the expected list from the original's entries, so a kept tile must come back
            // with its content and in its old order.
            for (const size_t index : row.kept) {
                keptApps.append(*apps.at(index));
            }
            expected.set("persistent-apps", keptApps);
            EXPECT_EQ(*saved, expected);
        }
    }
}

// Long enough that libplist keeps an index of the list's items; the product's tile twice
// (near both ends) and a different tile of the product in between, which stays.
TEST_F(DockTest, ALongListLosesTheRemovedTileAndItsCopiesAlone) {
    // Two tiles are copies of each other only if the whole entry is equal. The GUID is a parameter
    // so that tiles with the same URL can still differ.
    const auto tile = [](int guid, const std::string& url) {
        PropertyList fileData = PropertyList::makeDictionary();
        fileData.set("_CFURLString", PropertyList::makeString(url));
        PropertyList tileData = PropertyList::makeDictionary();
        tileData.set("file-data", fileData);
        PropertyList entry = PropertyList::makeDictionary();
        entry.set("GUID", PropertyList::makeInteger(guid));
        entry.set("tile-data", tileData);
        return entry;
    };
    const std::string product = "file://" + replaceAll(m_folder.productBundle(), " ", "%20") + "/";
    PropertyList apps = PropertyList::makeArray();
    PropertyList kept = PropertyList::makeArray();
    for (int i = 0; i < 300; ++i) {
        // Entry 280 is the last tile that matches the product, and entry 20 equals it, so both go.
        // Entry 150 has the same URL but GUID 2 and stays. 298 of the 300 entries remain.
        const bool removed = i == 20 || i == 280;
        const PropertyList entry =
            removed    ? tile(1, product)
            : i == 150 ? tile(2, product)
                       : tile(1000 + i, "file:///Applications/App%20" + std::to_string(i) + ".app/");
        apps.append(entry);
        if (!removed) {
            kept.append(entry);
        }
    }
    PropertyList dock = PropertyList::makeDictionary();
    dock.set("persistent-apps", apps);
    dock.set("tilesize", PropertyList::makeInteger(48));
    // A copy of the whole dictionary with the list alone exchanged, so "tilesize" has to survive
    // the save as well.
    PropertyList expected = dock;
    expected.set("persistent-apps", kept);

    TsUninstallImp job;
    for (const PlistFormat format : {PlistFormat::Binary, PlistFormat::Xml}) {
        SCOPED_TRACE(format == PlistFormat::Xml ? "XML" : "binary");
        // Written again for each format, because the call before has already taken the tiles out
        // of the file.
        writeDock(dock, format);
        testsupport::LogCapture log;
        EXPECT_TRUE(job.RemoveDockIconIfExists());
        // One line for each tile, the removed ones included, and no other line: a warning or an
        // error would make it 301.
        EXPECT_EQ(log.lines().size(), 300u);
        EXPECT_EQ(PropertyList::readFile(dockFile()), expected);
    }
}

TEST_F(DockTest, LogsEachTileLocationDecoded) {
    TsUninstallImp job;
    // Here the spaces stay as they are, unlike in the URL that fixture() writes: the log is
    // expected to show the decoded location.
    const std::string product = "file://" + m_folder.productBundle() + "/";
    writeDock(fixture("percent20"), PlistFormat::Binary);
    {
        testsupport::LogCapture log;
        job.RemoveDockIconIfExists();
        const std::vector<std::string> expected{"file:///Applications/Mail.app/", product,
                                                "file:///Applications/Notes Book.app/"};
        EXPECT_EQ(log.lines(), expected);
    }
    writeDock(fixture("bad-escape"), PlistFormat::Binary);
    testsupport::LogCapture log;
    job.RemoveDockIconIfExists();
    // A "(null)" line does not end the walk: the Mail tile after the first one is still logged,
    // and so are the two entries after it.
    const std::vector<std::string> expected{"(null)", "file:///Applications/Mail.app/", "(null)", "(null)"};
    EXPECT_EQ(log.lines(), expected);
}

// A Dock list nested deeper than the reader takes is no list: nothing is written and the
// Dock is left alone, as when there is none.
TEST_F(DockTest, ADeepListIsNoList) {
    const std::string product = "file://" + replaceAll(m_folder.productBundle(), " ", "%20") + "/";
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        // The first depth is the smallest one over the limit, the second one is deep enough to
        // trouble a reader that recurses without a limit. size_t{} gives both the same type, which
        // a braced list in a range-for needs.
        for (const size_t depth : {PropertyList::kMaxDepth + 1, size_t{200000}}) {
            SCOPED_TRACE(testing::Message() << (format == PlistFormat::Xml ? "XML " : "binary ") << depth);
            // A list whose product tile would go, beside an entry nested too deep.
            PropertyList fileData = PropertyList::makeDictionary();
            fileData.set("_CFURLString", PropertyList::makeString(product));
            PropertyList tileData = PropertyList::makeDictionary();
            tileData.set("file-data", fileData);
            PropertyList tile = PropertyList::makeDictionary();
            tile.set("tile-data", tileData);
            PropertyList apps = PropertyList::makeArray();
            apps.append(tile);
            PropertyList dock = PropertyList::makeDictionary();
            dock.set("persistent-apps", apps);
            const std::string bytes = testsupport::withDeepBranch(dock, depth, format);
            testsupport::writeFile(dockFile(), bytes);
            m_commands.clear();
            TsUninstallImp job;
            testsupport::LogCapture log;
            EXPECT_FALSE(job.RemoveDockIconIfExists());
            // The only line logged. The product's tile is well formed and comes up in no line, so
            // the document is refused as a whole and not read up to the deep branch.
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{"Unable to retrieve persistent-apps from dock preferences."});
            EXPECT_TRUE(m_commands.empty());
            EXPECT_EQ(testsupport::readFile(dockFile()), bytes);
        }
    }
}

// Root writes through any mode, so the write is made by a child that has become nobody
// (or, for another user, in a folder of mode 0555): the old list must stay whole.
TEST_F(DockTest, AListThatCannotBeSavedStaysWholeAndTheDockIsLeftAlone) {
    TsUninstallImp job;
    writeDock(fixture("percent20"), PlistFormat::Binary);
    const std::string before = testsupport::readFile(dockFile());
    const std::string preferences = m_folder.home() + "/Library/Preferences";
    namespace fs = std::filesystem;
    // As root, the child will be nobody and must still get through the temporary folder to read
    // the list, so search permission is added for others. Any other user keeps their identity and
    // loses write permission on the preferences folder instead.
    if (geteuid() == 0) {
        fs::permissions(m_folder.temp(), fs::perms::others_exec | fs::perms::group_exec,
                        fs::perm_options::add);
    } else {
        fs::permissions(preferences, fs::perms::owner_read | fs::perms::owner_exec);
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path. Returning would run the rest of the test and
    // the destructors a second time, on the folder the parent still uses.
    if (child == 0) {
        // The group goes first: once the user is nobody, the process has no right left to change
        // its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        bool told = false;
        bool read = false;
        bool said = false;
        const std::string product = "file://" + m_folder.productBundle() + "/";
        const std::string error =
            "Error:The Dock's preferences could not be saved; the product's tile stays in " + dockFile();
        const platform::ScopedServices inChild({.programRunner =
                                                    [&told](const std::vector<std::string>&) {
                                                        told = true;
                                                        return 0;
                                                    },
                                                .logSink =
                                                    [&](const std::string& line) {
                                                        // Each flag stays set once its line was seen,
                                                        // whatever lines follow. `read` shows that the child
                                                        // did reach the tiles, so that the failure tested is
                                                        // that of the save and not that of opening the file.
                                                        read = read || line == product;
                                                        said = said || line == error;
                                                    }});
        const bool result = job.RemoveDockIconIfExists();
        // One bit for each failed expectation, so 0 means that all four held. A child that claimed
        // a save and told the Dock to quit ends with 1 | 2 = 3. The last two flags are inverted,
        // since they are expected to be true.
        _exit((result ? 1 : 0) | (told ? 2 : 0) | (read ? 0 : 4) | (said ? 0 : 8));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Gives the owner write permission back ahead of the checks below, which may end the test
    // early, so that the folder can still be cleared away.
    fs::permissions(preferences, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) {
        GTEST_SKIP() << "cannot become nobody here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: claimed a save; 2: told the Dock to quit; 4: never read the list; 8: no error line";
    EXPECT_EQ(testsupport::readFile(dockFile()), before);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(preferences)) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"com.apple.dock.plist"});  // no temporary file left behind
}

}  // namespace
