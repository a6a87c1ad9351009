/*
 * Checks the two halves of sending feedback: the shell command that hands a mail file to sendmail,
 * and the text of that file. The command tests run the built command with a recording script in
 * sendmail's place, so no mail is sent. The file tests first make the product version known
 * through a job, then fill a Feedback object, write it to a private TMPDIR and compare the file,
 * the returned path and the log. The failing write runs in a child process, since it may have to
 * give up root.
 */
#include "TsUninstall/Feedback.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "EngineFixture.h"
#include "RecordingAlert.h"
#include "TsUninstall/TsFeedbackSettings.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "platform/FileManager.h"
#include "platform/Services.h"
#include "platform/Shell.h"

namespace {

using enginetest::ProductFolder;

// The command must begin with exactly this text, quotes included, because the tests below cut it
// off by its length to put in another program.
constexpr const char* kMailProgram = "\"/usr/sbin/sendmail\"";

TEST(SendmailCommand, PlainNamesStandQuotedInTheirPlaces) {
    // The full name is the display name, the version and "Uninstaller Feedback" joined by spaces.
    // The message comes from standard input, and the command ends in a space.
    EXPECT_EQ(
        Feedback::sendmailCommand("Orvane Tessarin 2019 for Mac", "19.2.0",
                                  "/tmp/TsUninstall-501/fdbkclctd.mail"),
        std::string(
            "\"/usr/sbin/sendmail\" -F 'Orvane Tessarin 2019 for Mac 19.2.0 Uninstaller Feedback' -f '") +
            kFeedbackSenderAddress + "' -t < '/tmp/TsUninstall-501/fdbkclctd.mail' ");
}

struct WordsCase {
    const char* name;
    std::string displayName;
    std::string version;
    std::string folder;  // the mail file's folder, inside the test's own
    std::string fullName;
};

class SendmailWords : public ::testing::TestWithParam<WordsCase> {};

// The command runs against a stand-in that writes down its arguments and its input: each
// variable word arrives as one argument, unchanged, and nothing else runs.
TEST_P(SendmailWords, ArriveAsOneArgumentEach) {
    const WordsCase& c = GetParam();
    testsupport::TempDir temp;
    // The folder's name is as hostile to the shell as the other words, because the mail file's
    // path ends up in the command too.
    const std::string folder = temp / c.folder;
    testsupport::makeDirectories(folder);
    const std::string mail = folder + "/fdbkclctd.mail";
    const std::string message = "Subject: x\nTo: y \n\nReason to uninstall : z\n";
    testsupport::writeFile(mail, message);
    const std::string recorder = temp / "recorder";
    // The script writes beside itself, wherever it is started from. It ends each argument with a
    // NUL byte, the one character an argument cannot contain, so spaces and line breaks inside a
    // word stay distinguishable from the gaps between words.
    testsupport::writeFile(recorder,
                           "#!/bin/sh\n"
                           "dir=$(dirname \"$0\")\n"
                           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/arguments\"\n"
                           "cat > \"$dir/input\"\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);

    std::string command = Feedback::sendmailCommand(c.displayName, c.version, mail);
    // rfind with position 0 tests for a prefix. It is an ASSERT because the replacement below
    // would otherwise cut into some other text and run the result.
    ASSERT_EQ(command.rfind(kMailProgram, 0), 0u) << command;
    command.replace(0, std::string(kMailProgram).size(), platform::shell::quote(recorder));
    ASSERT_EQ(platform::shell::system(command), 0) << command;

    const std::string recorded = testsupport::readFile(temp / "arguments");
    std::vector<std::string> arguments;
    // Takes the text up to each NUL: "-F", NUL, "x", NUL gives "-F" and "x". An empty argument
    // would be kept as an empty string.
    for (size_t start = 0, end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1) {
        arguments.push_back(recorded.substr(start, end - start));
    }
    EXPECT_EQ(arguments, (std::vector<std::string>{"-F", c.fullName, "-f", kFeedbackSenderAddress, "-t"}));
    EXPECT_EQ(testsupport::readFile(temp / "input"), message);
    std::vector<std::string> left;
    // Only the mail folder, the script and its two outputs may be there. Both lists are sorted
    // because a directory is read in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected{c.folder, "arguments", "input", "recorder"};
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// In the last case each line-break character becomes one space, so "\r\n" leaves two of them in
// the full name. The line break in the folder's name must survive, however, or the shell would not
// find the mail file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendmailWords,
    ::testing::Values(WordsCase{"DoubleQuotes", "Tessarin \"2019\"", "1.0\"; touch injected; \"", "a \"b\"",
                                "Tessarin \"2019\" 1.0\"; touch injected; \" Uninstaller Feedback"},
                      WordsCase{"Dollars", "$HOME $(touch injected)", "${PATH}", "$(touch injected)",
                                "$HOME $(touch injected) ${PATH} Uninstaller Feedback"},
                      WordsCase{"BackQuotes", "`touch injected`", "`id`", "`touch injected`",
                                "`touch injected` `id` Uninstaller Feedback"},
                      WordsCase{"SpacesAndSingleQuotes", "Orvane  Tessarin 2019 for Mac", "it's 1.0",
                                "my tmp 'x'", "Orvane  Tessarin 2019 for Mac it's 1.0 Uninstaller Feedback"},
                      // A line break would end the From header that sendmail makes of the full name.
                      WordsCase{"LineBreaksBecomeSpaces", "Tessarin\r\n2019", "1.0\nBcc: someone@example.org",
                                "line\nbreak",
                                "Tessarin  2019 1.0 Bcc: someone@example.org Uninstaller Feedback"}),
    [](const ::testing::TestParamInfo<WordsCase>& param) { return std::string(param.param.name); });

class FeedbackTest : public ::testing::Test {
protected:
    // m_privateTmp() is a function that needs m_folder, which is declared ahead of m_tmp. It
    // creates the folder before TMPDIR points to it.
    FeedbackTest() : m_home("HOME", m_folder.home()), m_tmp("TMPDIR", m_privateTmp()) {}

    // Remembers `version` as the product version, as a finished job does.
    void rememberProductVersion(const std::string& version) {
        m_folder.setProductVersion(version);
        // Called for what it leaves behind: the version just written becomes the one that the
        // feedback's subject line shows. Tests therefore call this before they build a mail.
        TsUninstallUtility::uninstallProductwithAuthorization(nullptr, false);
    }
    std::string mailPath() const { return m_folder.temp() + "/private/" + Feedback::kMailFileName; }

    ProductFolder m_folder;
    std::string m_privateTmp() {
        const std::string dir = m_folder.temp() + "/private";
        std::filesystem::create_directory(dir);
        // Mode 0700: only the owner can enter the folder or create files in it.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        return dir;
    }
    testsupport::ScopedEnv m_home;
    testsupport::ScopedEnv m_tmp;
    enginetest::RecordingAlert m_alert;
    platform::ScopedServices m_services{{.alert = &m_alert}};
};

// One filled-in form and the mail it must give. contactMe is a number, not a bool, and any value
// but 0 is expected to count as yes; the "BoxOn" case uses 7.
struct MailCase {
    const char* name;
    std::string version;
    std::string reason, senderName, senderEmail, notes;
    unsigned char contactMe;
    std::string expectedReport;  // the lines after the four header lines
    std::string expectedSubject;
};

// A std::string, so that the expected subjects can be joined to it with +.
const std::string kName = "Orvane Tessarin 2019 for Mac";

// FeedbackTest already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class FeedbackMailTable : public FeedbackTest, public ::testing::WithParamInterface<MailCase> {};

TEST_P(FeedbackMailTable, WritesTheExactMailText) {
    const MailCase& row = GetParam();
    rememberProductVersion(row.version);
    Feedback feedback;
    feedback.setReasonToUninstall(row.reason);
    feedback.setSenderName(row.senderName);
    feedback.setSenderEmail(row.senderEmail);
    feedback.setAdditionalNotes(row.notes);
    feedback.setContactMe(row.contactMe);

    testsupport::LogCapture log;
    const std::optional<std::string> path = feedback.serializeFeedbackToFile();
    // Stops the test when no path came back, since the lines below dereference it.
    ASSERT_EQ(path, mailPath());
    // The subject row ends with its own line feed. The To line has a space before its line feed,
    // and Cc and Bcc stay in the header though they are empty.
    const std::string expected =
        row.expectedSubject + "To: " + kFeedbackRecipientAddress + " \nCc: \nBcc: \n" + row.expectedReport;
    EXPECT_EQ(testsupport::readFile(*path), expected);
    // The text in memory and the text on disk must be the same, byte for byte.
    EXPECT_EQ(feedback.stringifyFeedback(), expected);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"file (" + mailPath() + ") created"});
}

// Empty fields keep their labels: "Notes :" is followed by two spaces, one before the empty text
// and one after it. Line feeds in the notes are kept, so that closing space may stand on a line of
// its own. In the version they become spaces, which keeps "Bcc: ..." inside the subject where it
// cannot act as a header.
INSTANTIATE_TEST_SUITE_P(
    Records, FeedbackMailTable,
    ::testing::Values(
        MailCase{"AllEmpty", "19.4.2", "", "", "", "", 0,
                 "Reason to uninstall : \nSender Name: \nSender Email: \nNotes :  \n"
                 "Sender may be contacted: No \n\n",
                 "Subject: " + kName + " 19.4.2 Uninstall Feedback\n"},
        MailCase{"BoxOn", "19.4.2", "It is too slow", "Ann", "ann@example.org", "none", 7,
                 "Reason to uninstall : It is too slow\nSender Name: Ann\nSender Email: ann@example.org\n"
                 "Notes : none \nSender may be contacted: Yes \n\n",
                 "Subject: " + kName + " 19.4.2 Uninstall Feedback\n"},
        MailCase{"NotesWithLineFeeds", "19.4.2", "Other reason", "", "", "line one\nline two\n", 0,
                 "Reason to uninstall : Other reason\nSender Name: \nSender Email: \n"
                 "Notes : line one\nline two\n \nSender may be contacted: No \n\n",
                 "Subject: " + kName + " 19.4.2 Uninstall Feedback\n"},
        MailCase{
            "NonAscii", "19.4.2", "Zu langsam", "Jürgen Müller", "jü@example.org", "€ ✓", 1,
            "Reason to uninstall : Zu langsam\nSender Name: Jürgen Müller\nSender Email: jü@example.org\n"
            "Notes : € ✓ \nSender may be contacted: Yes \n\n",
            "Subject: " + kName + " 19.4.2 Uninstall Feedback\n"},
        MailCase{"VersionWithALineFeedStaysInTheSubject", "19.4\nBcc: someone@example.org\r", "", "", "", "",
                 0,
                 "Reason to uninstall : \nSender Name: \nSender Email: \nNotes :  \n"
                 "Sender may be contacted: No \n\n",
                 "Subject: " + kName + " 19.4 Bcc: someone@example.org  Uninstall Feedback\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FeedbackTest, TheFileHasNoByteOrderMarkAndNoCarriageReturn) {
    rememberProductVersion("19.4.2");
    Feedback feedback;
    // The text needs a character outside ASCII, as that is where an encoder might choose to add a
    // byte order mark.
    feedback.setAdditionalNotes("ä");
    const std::string text = testsupport::readFile(feedback.serializeFeedbackToFile().value());
    // A byte order mark would stand before "Subject: " and push it away from position 0.
    EXPECT_EQ(text.rfind("Subject: ", 0), 0u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST_F(FeedbackTest, AStaleFileOrDirectoryIsReplaced) {
    rememberProductVersion("1");
    testsupport::writeFile(mailPath(), "stale");
    {
        Feedback feedback;
        testsupport::LogCapture log;
        ASSERT_TRUE(feedback.serializeFeedbackToFile().has_value());
        // The removal has to be the first line logged, ahead of the one about the created file.
        EXPECT_EQ(log.lines().front(), "Removed temporary file ");
        EXPECT_NE(testsupport::readFile(mailPath()), "stale");
    }
    // The mail file from the first part must go, because the same path is now to become a
    // directory.
    std::filesystem::remove(mailPath());
    // writeFile creates the missing folder, so the directory in the way is not empty and a plain
    // removal of an empty directory would not be enough.
    testsupport::writeFile(mailPath() + "/inside", "x");  // a directory in the way
    Feedback feedback;
    testsupport::LogCapture log;
    ASSERT_TRUE(feedback.serializeFeedbackToFile().has_value());
    EXPECT_EQ(log.lines().front(), "Removed temporary file ");
    EXPECT_TRUE(std::filesystem::is_regular_file(mailPath()));
}

// The folder refuses writes: as root, the check runs in a child that has given up root,
// since root ignores file modes.
TEST_F(FeedbackTest, AFailedWriteLogsThePathAndTheReason) {
    rememberProductVersion("1");
    const std::string folder = m_folder.temp() + "/readonly";
    std::filesystem::create_directory(folder);
    // The folder is given to the user who will try to write, so the owner bits of its mode are the
    // ones that count. A group of -1 leaves the group unchanged.
    const uid_t user = geteuid() == 0 ? 65534 : geteuid();
    ASSERT_EQ(chown(folder.c_str(), user, static_cast<gid_t>(-1)), 0);
    // Read and enter, but not write: the folder can be reached and no file can be created in it.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    ASSERT_EQ(chmod(m_folder.temp().c_str(), 0711), 0);  // the child must reach the folder

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up before the user, since afterwards the right to do so is gone. Exit
        // status 2 makes the parent's check fail; the test is not skipped.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        // Changes the environment of the child alone; the parent keeps its TMPDIR.
        setenv("TMPDIR", folder.c_str(), 1);
        Feedback feedback;
        testsupport::LogCapture log;
        const bool written = feedback.serializeFeedbackToFile().has_value();
        const std::string expected =
            "Error writing file at " + folder + "/" + Feedback::kMailFileName + "\nPermission denied";
        // Status 0 needs both the missing path and exactly one log entry. That entry contains a
        // line break itself, between the path and the system's reason.
        _exit(!written && log.lines() == std::vector<std::string>{expected} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail as logged";
    // The failed attempt must not leave an empty or partial file behind either.
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + Feedback::kMailFileName));
}

}  // namespace
