/*
 * Checks which running processes the engine takes for the product, and that an uninstall job stops
 * when it finds one. Two tables fill a fake process list, call
 * TsUninstallUtility::isRunningProduct and compare both its answer and the one line it logs: the
 * first with executables whose path can be read, the second with processes whose path cannot. The
 * fixture's folder supplies the product paths, its bundle the uninstaller's own name. The last two
 * tests carry the answer into a whole job and onto a real process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineFixture.h"
#include "RecordingAlert.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"
#include "platform/Services.h"
#include "support/FakeProcRoot.h"
#include "support/SpawnedProgram.h"

namespace {

using enginetest::ProductFolder;

class RunningProductTest : public ::testing::Test {
protected:
    // The body runs after every member is set up, m_bundle included, so the Info.plist is written
    // when the Bundle object already exists.
    RunningProductTest() : m_home("HOME", m_folder.home()), m_tmp("TMPDIR", m_folder.temp()) {
        // An executable name holding the product word, so that leaving out the
        // uninstaller's own name is what keeps it from counting.
        testsupport::writeFile(
            m_folder.uninstallerBundle() + "/Contents/Info.plist",
            enginetest::plistDocument(enginetest::stringEntry("CFBundleExecutable", "Tessarin Uninstaller")));
    }

    // No slash is added: the text follows the folder path directly, so "/old/x" lies inside the
    // folder while " Beta/x" turns "Tessarin 2019" into its sibling "Tessarin 2019 Beta".
    std::string inFolder(const std::string& relative) const { return m_folder.productDirectory() + relative; }
    std::string productExecutable(const std::string& name) const {
        return m_folder.productBundle() + "/Contents/MacOS/" + name;
    }

    // Declared first because the members below take their paths from it; members are destroyed in
    // reverse order, so the folder also outlives them.
    ProductFolder m_folder;
    testsupport::ScopedEnv m_home;
    testsupport::ScopedEnv m_tmp;
    // A bundle of its own, which reads the Info.plist written above.
    platform::ScopedServices m_bundle{
        {.mainBundle = std::make_shared<platform::Bundle>(m_folder.uninstallerBundle())}};
};

TEST_F(RunningProductTest, FindsTheFirstProductProgramInTheProductFolder) {
    struct Row {
        const char* name;
        std::vector<std::string> processes;  // in identifier order
        std::optional<std::string> found;    // the name logged; absent: not found
    };
    // A hit needs both place and name: a program with the word outside the folder misses, and so
    // does Helper inside it. The word may be part of a longer name, as in Tessarin Agent, but its
    // capitals must match. The sibling row is a hit, since its path begins with the product
    // folder's path. The uninstaller is left out by its name, so a copy in another subfolder
    // misses too.
    const Row rows[] = {
        {"nothing runs", {}, std::nullopt},
        {"product word outside the folder",
         {"/usr/bin/bash", "/opt/Tessarin 2019.app/Contents/MacOS/Tessarin"},
         std::nullopt},
        {"the product", {"/usr/bin/bash", productExecutable("Tessarin")}, "Tessarin"},
        {"another program in the folder", {productExecutable("Helper")}, std::nullopt},
        {"a sibling folder named alike",
         {inFolder(" Beta/Tessarin 2019.app/Contents/MacOS/Tessarin")},
         "Tessarin"},
        {"the uninstaller and a copy of it",
         {inFolder("/Tessarin 2019 Uninstaller.app/Contents/MacOS/Tessarin Uninstaller"),
          inFolder("/old/Tessarin Uninstaller")},
         std::nullopt},
        {"other capitals", {productExecutable("tessarin"), productExecutable("TESSARIN")}, std::nullopt},
        {"the first of two",
         {productExecutable("Tessarin Agent"), productExecutable("Tessarin")},
         "Tessarin Agent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::FakeProcRoot proc;
        // Counting up from 100 keeps the table's order: in the last row Tessarin Agent gets 100
        // and Tessarin 101, so the agent is the one reported.
        int pid = 100;
        for (const std::string& path : row.processes) {
            proc.add(std::to_string(pid++), path);
        }
        testsupport::LogCapture log;
        EXPECT_EQ(TsUninstallUtility::isRunningProduct("Tessarin"), row.found.has_value());
        const std::string line = row.found ? "We've found " + *row.found : "Tessarin Not found";
        // Comparing the whole list also proves that the search logs once: a second match adds no
        // line.
        EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    }
}

// Another user's processes, whose exe links may not be read: an argv[0] that names a path
// (absolute, or relative from the working folder) counts where it leads, links and "."
// resolved; one that leads outside the product folder, or nowhere, is judged by the
// executable's name as the kernel keeps it (cut to 15 bytes), which must be the product's.
TEST_F(RunningProductTest, FindsAnotherUsersProductByWhereItsArgumentZeroLeadsOrItsName) {
    const std::string macos = m_folder.productBundle() + "/Contents/MacOS";
    const std::string elsewhere = m_folder.temp() + "/elsewhere";
    testsupport::writeFile(macos + "/Tessarin", "");
    testsupport::writeFile(elsewhere + "/Tessarin", "");
    testsupport::writeFile(elsewhere + "/Helper", "");
    // A second way into the product folder. Its text differs from the real path, so a comparison
    // without resolving the link would miss it.
    const std::string linked = m_folder.temp() + "/Linked Product";
    std::filesystem::create_directory_symlink(m_folder.productDirectory(), linked);
    const std::string viaDot =
        m_folder.temp() + "/Applications/./Tessarin 2019/Tessarin 2019.app/Contents/MacOS/Tessarin";
    const std::string viaLink = linked + "/Tessarin 2019.app/Contents/MacOS/Tessarin";
    struct Process {
        std::string argv0;
        std::string workingFolder;  // empty: the cwd link may not be read
        // At most 15 bytes, cut by hand in the rows: "Tessarin Uninstaller" becomes "Tessarin
        // Uninst", which is 8 letters, a space and 6 more.
        std::string commandName;
    };
    struct Row {
        const char* name;
        std::string word;
        std::vector<Process> processes;
        std::optional<std::string> found;
    };
    // The rows set path and name against each other to show which one decides. The link row has
    // the command name "renamed", so the resolved path alone can make it a hit, and the log gives
    // the file's name. Where the name decides, it must match whole: Tessarin Agent misses here
    // although the first table accepts it. A word over 15 bytes is matched by its cut form, which
    // is also what gets logged.
    const Row rows[] = {
        {"relative argv[0] in the product folder",
         "Tessarin",
         {{"./Tessarin", macos, "Tessarin"}},
         "Tessarin"},
        {"relative argv[0] outside it, the product's name",
         "Tessarin",
         {{"./Tessarin", elsewhere, "Tessarin"}},
         "Tessarin"},
        {"relative argv[0] outside it, another name",
         "Tessarin",
         {{"./Helper", elsewhere, "Helper"}},
         std::nullopt},
        {"absolute argv[0] holding a \".\"", "Tessarin", {{viaDot, "", "Tessarin"}}, "Tessarin"},
        {"absolute argv[0] through a linked product folder, renamed by exec",
         "Tessarin",
         {{viaLink, "", "renamed"}},
         "Tessarin"},
        {"absolute argv[0] outside it, the product's name",
         "Tessarin",
         {{elsewhere + "/Tessarin", "", "Tessarin"}},
         "Tessarin"},
        {"absolute argv[0] that names nothing, the product's name",
         "Tessarin",
         {{m_folder.temp() + "/gone/Tessarin", "", "Tessarin"}},
         "Tessarin"},
        {"absolute argv[0] into the folder, not the product",
         "Tessarin",
         {{linked + "/Tessarin 2019 Uninstaller.app/Contents/MacOS/Tessarin Uninstaller", "",
           "Tessarin Uninst"},
          {linked + "/Tessarin 2019.app/Contents/MacOS/Helper", "", "Helper"}},
         std::nullopt},
        {"no working folder: the name", "Tessarin", {{"./Tessarin", "", "Tessarin"}}, "Tessarin"},
        {"names that differ",
         "Tessarin",
         {{"Helper", "", "Helper"},
          {"tessarin", "", "tessarin"},
          {"Tessarin Agent", "", "Tessarin Agent"},
          {"Tessarin Uninstaller", "", "Tessarin Uninst"}},
         std::nullopt},
        {"a long name cut by the kernel",
         "Tessarin Professional",
         {{"Tessarin Professional", "", "Tessarin Profes"}},
         "Tessarin Profes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::FakeProcRoot proc;
        int pid = 100;
        for (const Process& process : row.processes) {
            proc.addUnreadable(std::to_string(pid++), process.argv0, process.workingFolder,
                               process.commandName);
        }
        testsupport::LogCapture log;
        EXPECT_EQ(TsUninstallUtility::isRunningProduct(row.word), row.found.has_value());
        const std::string line = row.found ? "We've found " + *row.found : row.word + " Not found";
        EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    }
}

TEST_F(RunningProductTest, TheJobRefusesWhileTheProductRuns) {
    testsupport::FakeProcRoot proc;
    proc.add("100", productExecutable("Tessarin"));
    enginetest::RecordingAlert alert;
    const platform::ScopedServices installed({.alert = &alert});
    // A witness: still holding "kept" afterwards, it shows that the job gave up before it removed
    // the user's preferences.
    testsupport::writeFile(m_folder.home() + "/Library/Preferences/com.orvane.tessarin2019.plist", "kept");
    TsUninstallImp job;
    // No authorization is created, so the refusal has to be reached without one.
    platform::AuthorizationRef handle = nullptr;

    EXPECT_EQ(job.UninstallTessarinApp(false, &handle), kUninstallProductRunning);
    // ASSERT, since the lines below index shown[0], which an empty list does not have.
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.shown[0].messageText, "Tessarin 2019 is running.");
    EXPECT_EQ(alert.shown[0].informativeText, "Please quit it.");
    EXPECT_EQ(alert.shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alert.shown[0].style, platform::AlertStyle::Critical);
    EXPECT_EQ(testsupport::readFile(m_folder.home() + "/Library/Preferences/com.orvane.tessarin2019.plist"),
              "kept");
}

// No FakeProcRoot here, so the search has to find a process that really runs, and lose it once it
// has been stopped.
TEST_F(RunningProductTest, SeesARealProductProcessUntilItEnds) {
    testsupport::SpawnedProgram product("/bin/sleep", productExecutable("Tessarin"),
                                        productExecutable("Tessarin"));
    ASSERT_GT(product.pid(), 0);
    {
        testsupport::LogCapture log;
        EXPECT_TRUE(TsUninstallUtility::isRunningProduct("Tessarin"));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"We've found Tessarin"});
    }
    product.stop();
    testsupport::LogCapture log;
    EXPECT_FALSE(TsUninstallUtility::isRunningProduct("Tessarin"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Tessarin Not found"});
}

}  // namespace
