/*
 * Checks what the process table reports for a folder laid out like /proc, comparing whole lists so
 * that an extra, lost or misplaced entry fails as well as a wrong one. Most tests fill a replaced
 * root with entries of their own choosing and then ask for the processes or for one start time.
 * The remaining checks look at real processes: the test's own, and programs that a child of the
 * test looks for after giving up root. An entry pairs a path with a name, and either may be empty,
 * so the small builders below spell out which half a test expects.
 */
#include "platform/ProcessTable.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "platform/Services.h"
#include "support/FakeProcRoot.h"
#include "support/SpawnedProgram.h"
#include "support/TestSupport.h"

namespace platform {

// Googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ProcessEntry. The quotes make an empty path or name visible in a failure.
void PrintTo(const ProcessEntry& entry, std::ostream* out) {
    *out << "at \"" << entry.executablePath << "\" named \"" << entry.commandName << "\"";
}

}  // namespace platform

namespace {

using platform::ProcessEntry;
using testsupport::FakeProcRoot;

// The expected entry for a process whose exe link can be read: the path alone, with the name left
// empty.
ProcessEntry at(const std::string& path) {
    return ProcessEntry{path, {}};
}
// The expected entry when no path can be told, so that the name is all there is.
ProcessEntry named(const std::string& name) {
    return ProcessEntry{{}, name};
}
// Another user's process: where its argv[0] leads, and its name.
ProcessEntry startedAt(const std::string& path, const std::string& name) {
    return ProcessEntry{path, name};
}

// Compares path and name together: an entry with the right name but an unexpected path does not
// count as listed.
bool listed(const std::vector<ProcessEntry>& entries, const ProcessEntry& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

TEST(ProcessTableTest, ListsEachProcessWithAPathInIdentifierOrder) {
    FakeProcRoot proc;
    // Identifier 10 is added before 9, and sorting the names as text would also put "10" first;
    // the expected list has 9 first, so the order must be numeric.
    proc.add("10", "/usr/bin/second");
    proc.add("9", "/usr/bin/first");
    proc.add("0", "/usr/bin/kernel");            // process 0 is never listed
    proc.add("self", "/usr/bin/not-a-process");  // nor any entry that is no identifier
    // Read as a number this would pass for process 7, but the kernel writes identifiers without
    // leading zeros.
    proc.add("007", "/usr/bin/not-a-process");
    proc.add("12", "");  // a kernel thread: no exe link
    // The kernel appends " (deleted)" to the exe link of a program whose file is gone. It is taken
    // off at the end of the path only: process 14 has the same words in the middle and keeps them.
    proc.add("13", "/opt/Tessarin 2019/Tessarin 2019.app/Contents/MacOS/Tessarin (deleted)");
    proc.add("14", "/opt/a (deleted) b");

    // Four of the eight entries remain, in the order 9, 10, 13, 14.
    const std::vector<ProcessEntry> expected{
        at("/usr/bin/first"), at("/usr/bin/second"),
        at("/opt/Tessarin 2019/Tessarin 2019.app/Contents/MacOS/Tessarin"), at("/opt/a (deleted) b")};
    EXPECT_EQ(platform::ProcessTable::processes(), expected);
}

// Another user's process, whose exe link may not be read: its absolute argv[0], else a
// relative one that names a file from its working folder, each standardized and resolved,
// and always the name from `stat`.
TEST(ProcessTableTest, AnotherUsersProcessIsNamedByWhatItsEntriesTell) {
    testsupport::TempDir dir;
    // The table's paths are resolved; the temporary folder may itself lie behind a link.
    const std::string real = std::filesystem::canonical(dir.path());
    const std::string product = real + "/Applications/Tessarin 2019";
    const std::string macos = product + "/Tessarin 2019.app/Contents/MacOS";
    const std::string resources = product + "/Tessarin 2019.app/Contents/Resources";
    testsupport::writeFile(macos + "/Tessarin", "");
    // The folder beside MacOS stays empty: "../MacOS/Tessarin" leads from it to the program, while
    // "./Tessarin" names nothing there.
    std::filesystem::create_directories(resources);
    std::filesystem::create_directory_symlink(product, real + "/Linked Product");
    std::filesystem::create_symlink(macos + "/Tessarin", real + "/tessarin-link");
    struct Row {
        const char* name;
        std::string argv0;
        std::string workingFolder;  // empty: the cwd link may not be read
        std::string commandName;
        ProcessEntry expected;
    };
    // The order of the two steps shows in the row with ".." after a link. Folding the text first
    // turns "Linked Product/../Applications" into "Applications", which leads to the program;
    // following the link first would make ".." mean the real Applications folder and end in
    // Applications/Applications, which does not exist. The rows with brackets need the name to run
    // to the last closing bracket of `stat`, and "Tessarin) (Prof" fills the 15 bytes the kernel
    // keeps.
    const Row rows[] = {
        {"absolute argv[0] of a file that is gone", real + "/gone/./tool", "", "tool",
         startedAt(real + "/gone/tool", "tool")},
        {"absolute argv[0] written with . and //",
         real + "/Applications/./Tessarin 2019//Tessarin 2019.app/Contents/MacOS/Tessarin", "", "Tessarin",
         startedAt(macos + "/Tessarin", "Tessarin")},
        {"absolute argv[0] through a linked product folder",
         real + "/Linked Product/Tessarin 2019.app/Contents/MacOS/Tessarin", "", "Tessarin",
         startedAt(macos + "/Tessarin", "Tessarin")},
        {"absolute argv[0] through a .. after a link",
         real + "/Linked Product/../Applications/Tessarin 2019/Tessarin 2019.app/Contents/MacOS/Tessarin", "",
         "Tessarin", startedAt(macos + "/Tessarin", "Tessarin")},
        {"absolute argv[0] that is a link to the product", real + "/tessarin-link", "", "tessarin-link",
         startedAt(macos + "/Tessarin", "tessarin-link")},
        {"relative argv[0]", "./Tessarin", macos, "Tessarin", startedAt(macos + "/Tessarin", "Tessarin")},
        {"relative argv[0] through ..", "../MacOS/Tessarin", resources, "Tessarin",
         startedAt(macos + "/Tessarin", "Tessarin")},
        {"relative argv[0] from a linked working folder", "./Tessarin",
         real + "/Linked Product/Tessarin 2019.app/Contents/MacOS", "Tessarin",
         startedAt(macos + "/Tessarin", "Tessarin")},
        {"no working folder", "./Tessarin", "", "Tessarin", named("Tessarin")},
        {"working folder left since the start", "./Tessarin", resources, "Tessarin", named("Tessarin")},
        {"a bare name came from the PATH", "Tessarin", macos, "Tessarin", named("Tessarin")},
        {"a name of 15 bytes holding brackets", "x", "", "Tessarin) (Prof", named("Tessarin) (Prof")},
        {"a name that ends in a line feed", "x", "", "Tessarin\n", named("Tessarin\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new table for each row, so that process 100 is the only one in it and the whole list
        // can be compared.
        FakeProcRoot proc;
        proc.addUnreadable("100", row.argv0, row.workingFolder, row.commandName);
        EXPECT_EQ(platform::ProcessTable::processes(), std::vector<ProcessEntry>{row.expected});
    }
}

// More processes than one read of the folder returns, added out of order.
TEST(ProcessTableTest, ListsATableLongerThanOneReadInOrder) {
    FakeProcRoot proc;
    std::vector<ProcessEntry> expected;
    for (int pid = 1; pid <= 600; ++pid) {
        expected.push_back(at("/usr/bin/tool-" + std::to_string(pid)));
    }
    // Even identifiers go in from 600 down to 2 and the odd ones then from 1 up to 599, so the
    // order of creation cannot pass for the expected one.
    for (int pid = 600; pid >= 1; pid -= 2) {
        proc.add(std::to_string(pid), "/usr/bin/tool-" + std::to_string(pid));
    }
    for (int pid = 1; pid <= 600; pid += 2) {
        proc.add(std::to_string(pid), "/usr/bin/tool-" + std::to_string(pid));
    }
    EXPECT_EQ(platform::ProcessTable::processes(), expected);
}

TEST(ProcessTableTest, StartTimeIsTheTwentySecondFieldOfALivingProcess) {
    // Fields 3 to 21 of a `stat` line, from the state letter on. With the identifier and the
    // bracketed name before them, the number that follows is field 22.
    const std::string before = "S 1 100 100 0 -1 4194560 120 0 0 0 0 0 0 0 20 0 1 0";
    const std::string after = " 8192000 200 18446744073709551615\n";
    struct Row {
        const char* name;
        std::optional<std::string> stat;  // absent: the process has no entry
        std::optional<uint64_t> expected;
    };
    // Fields can only be counted from the last closing bracket: in "(a) (b c)" the name itself
    // holds a bracket and spaces. The zombie and the reaped process keep a readable start of 4242
    // and differ from the first row in the state letter alone, so it is the state that rules them
    // out.
    const Row rows[] = {
        {"a running process", "100 (sleep) " + before + " 4242" + after, 4242},
        {"a name holding brackets and spaces", "100 (a) (b c) " + before + " 4242" + after, 4242},
        {"the start as the last field", "100 (sleep) " + before + " 4242\n", 4242},
        {"a zombie", "100 (sleep) Z" + before.substr(1) + " 4242" + after, std::nullopt},
        {"a process being reaped", "100 (sleep) X" + before.substr(1) + " 4242" + after, std::nullopt},
        {"cut off before the start", "100 (sleep) " + before, std::nullopt},
        {"a start that is no number", "100 (sleep) " + before + " 42x" + after, std::nullopt},
        {"no name", "100 sleep " + before + " 4242" + after, std::nullopt},
        {"no entry", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir dir;
        const platform::ScopedServices table({.procRoot = dir.path()});
        // Without a `stat` text the root stays empty and there is no folder 100 at all.
        if (row.stat) {
            testsupport::writeFile(dir / "100/stat", *row.stat);
        }
        EXPECT_EQ(platform::ProcessTable::startTime(100), row.expected);
    }
    // The real table, asked about this very process. Its start time cannot be known beforehand, so
    // only its presence is checked.
    const platform::ScopedServices live({.procRoot = "/proc"});
    EXPECT_TRUE(platform::ProcessTable::startTime(getpid()).has_value());
}

TEST(ProcessTableTest, AMissingTableGivesAnEmptyList) {
    testsupport::TempDir dir;
    const platform::ScopedServices missing({.procRoot = dir / "none"});
    EXPECT_TRUE(platform::ProcessTable::processes().empty());
}

TEST(ProcessTableTest, SeesItsOwnProcess) {
    // The kernel's own link gives the path to expect, and because that link is readable the entry
    // carries no name.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_TRUE(listed(platform::ProcessTable::processes(), at(self))) << self;
}

// A user may not read the exe link of another user's process; its absolute argv[0] still
// names it, and one started by a bare name is known by its executable's name, as the
// kernel keeps it whatever it holds. Root starts the programs and a child that has become
// nobody scans.
TEST(ProcessTableTest, AnotherUsersProcessIsSeenByItsAbsoluteArgumentZeroOrItsName) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a program as another user";
    }
    testsupport::TempDir dir;
    const std::string absolute = dir / "bin/Tessarin";
    const std::string relative = dir / "bin/Relative";
    testsupport::SpawnedProgram byPath("/bin/sleep", absolute, absolute);
    // Started by a bare name, which may have come from the PATH, so no path may be made up for it.
    testsupport::SpawnedProgram byName("/bin/sleep", relative, "Relative");
    // The kernel's name is the file's, brackets, spaces and line feeds kept.
    const std::string oddName = "Tes) (a\nb c";
    testsupport::SpawnedProgram byOddName("/bin/sleep", dir / ("bin/" + oddName), "odd");
    ASSERT_GT(byPath.pid(), 0);
    ASSERT_GT(byName.pid(), 0);
    ASSERT_GT(byOddName.pid(), 0);

    // Only the child gives up root, as a process that has done so cannot take it back.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid() to a foreign group is
        // refused.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(10);
        }
        const std::vector<ProcessEntry> entries = platform::ProcessTable::processes();
        // A failed expectation in the child would not reach the parent's test result, so each
        // answer travels as one bit of the exit status. _exit() also skips the destructors, which
        // would otherwise act in the child on the folder and programs the parent still uses.
        _exit((listed(entries, startedAt(absolute, "Tessarin")) ? 1 : 0) |
              (listed(entries, startedAt(relative, "Relative")) ? 2 : 0) |
              (listed(entries, named("Relative")) ? 4 : 0) | (listed(entries, named(oddName)) ? 8 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) {
        GTEST_SKIP() << "cannot become nobody here";
    }
    // The sum is 13: bits 1, 4 and 8 set and bit 2 clear.
    EXPECT_EQ(WEXITSTATUS(status), 1 | 4 | 8)
        << "1: found by its absolute argv[0]; 2: the bare one must not be given a path; 4: it has its name; "
           "8: so has the one of an odd name";
}

}  // namespace
