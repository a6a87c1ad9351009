// The receipt tool, run as a program on a receipt database in a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/Shell.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Built beside the tests in the same build folder.
std::string toolPath() {
    // Goes two folders up from the running test program: a program at build/tests/name leads to
    // build/tools/pkgutil/pkgutil.
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/pkgutil/pkgutil")
        .string();
}

struct Outcome {
    // Stays at -1 if the tool could not be started or did not exit normally, which no exit status
    // can be mistaken for.
    int status = -1;
    std::string output;  // standard output and error
};

class PkgutilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a build without the tool reports
        // skipped tests and not failures.
        if (!fs::exists(toolPath())) {
            GTEST_SKIP() << "the receipt tool is not built at " << toolPath();
        }
        writeReceipt("com.orvane.tessarin2019.app", "19.4.2", "Applications/Tessarin 2019");
        writeReceipt("com.orvane.tessarin2019.support", "19.4.2", "Library/Application Support/Orvane");
        // Only this receipt gets a second file, to show later that forgetting a package takes
        // both.
        testsupport::writeFile(m_db + "/com.orvane.tessarin2019.app.bom", "bom");
        // Lies beside the database folder, exactly where the identifier "../outside" would lead
        // once ".plist" is added to it.
        testsupport::writeFile(m_temp / "outside.plist", "must stay");
    }

    // The identifier serves as the file name and as the value inside the file. It goes into the
    // XML unescaped, so it must hold no markup characters.
    void writeReceipt(const std::string& id, const std::string& version, const std::string& location) {
        testsupport::writeFile(m_db + "/" + id + ".plist",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>PackageIdentifier</key><string>" +
                                   id + "</string><key>PackageVersion</key><string>" + version +
                                   "</string><key>InstallPrefixPath</key><string>" + location +
                                   "</string></dict></plist>\n");
    }

    Outcome run(const std::vector<std::string>& args) {
        // popen hands the line to a shell, so each argument is quoted; that is how the empty
        // string and names with a line feed or a tab reach the tool as single arguments. The
        // database option comes first on every run, which points the tool at the temporary folder.
        std::string line =
            platform::shell::quote(toolPath()) + " --receipts-db " + platform::shell::quote(m_db);
        for (const std::string& arg : args) {
            line += " " + platform::shell::quote(arg);
        }
        Outcome outcome;
        // popen gives back standard output only, so the error messages are redirected into it.
        FILE* pipe = popen((line + " 2>&1").c_str(), "r");
        if (pipe == nullptr) {
            return outcome;
        }
        std::array<char, 4096> buffer{};
        size_t got = 0;
        // The output is read to its end before pclose waits for the tool; otherwise a tool with
        // much to say could block on a full pipe while the test waits for it.
        while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            outcome.output.append(buffer.data(), got);
        }
        const int status = pclose(pipe);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }

    testsupport::TempDir m_temp;
    // Built from m_temp, so it must stay declared after it.
    std::string m_db = m_temp / "db";
};

TEST_F(PkgutilTest, ListsShowsAndForgetsReceipts) {
    Outcome pkgs = run({"--pkgs"});
    EXPECT_EQ(pkgs.status, 0);
    EXPECT_EQ(pkgs.output, "com.orvane.tessarin2019.app\ncom.orvane.tessarin2019.support\n");

    Outcome info = run({"--pkg-info", "com.orvane.tessarin2019.support"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.output,
              "package-id: com.orvane.tessarin2019.support\nversion: 19.4.2\nvolume: /\n"
              "location: Library/Application Support/Orvane\n");

    Outcome forget = run({"--forget", "com.orvane.tessarin2019.app"});
    EXPECT_EQ(forget.status, 0) << forget.output;
    // Both the property list and the .bom file of the package are gone, and the listing that
    // follows shows the other receipt untouched.
    EXPECT_FALSE(fs::exists(m_db + "/com.orvane.tessarin2019.app.plist"));
    EXPECT_FALSE(fs::exists(m_db + "/com.orvane.tessarin2019.app.bom"));
    EXPECT_EQ(run({"--pkgs"}).output, "com.orvane.tessarin2019.support\n");

    // Forgetting is not repeatable: without a receipt the tool exits with 1 and names the package.
    Outcome again = run({"--forget", "com.orvane.tessarin2019.app"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("No receipt for 'com.orvane.tessarin2019.app'"), std::string::npos)
        << again.output;
}

TEST_F(PkgutilTest, RefusesWhatIsNotOneNameInTheDatabase) {
    // Each of these would be empty, name a folder, leave the database or break up a line of
    // output. Both options must refuse them by the form of the name, not merely for want of a
    // receipt.
    for (const std::string& id :
         {std::string(), std::string("."), std::string(".."), std::string("../outside"), std::string("a/b"),
          std::string("line\nbreak"), std::string("tab\there")}) {
        for (const char* option : {"--forget", "--pkg-info"}) {
            SCOPED_TRACE(std::string(option) + " '" + id + "'");
            const Outcome outcome = run({option, id});
            EXPECT_EQ(outcome.status, 1);
            EXPECT_NE(outcome.output.find("is not a package identifier"), std::string::npos)
                << outcome.output;
        }
    }
    // Checked after all fourteen refusals, so a single one that touched a file would show here or
    // in the listing.
    EXPECT_EQ(testsupport::readFile(m_temp / "outside.plist"), "must stay");
    EXPECT_EQ(run({"--pkgs"}).output, "com.orvane.tessarin2019.app\ncom.orvane.tessarin2019.support\n");
    EXPECT_EQ(run({"--no-such-option"}).status, 1);
}

}  // namespace
