// Sending the report from the Feedback page: the page's once-only Send with its one-second
// wait.
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>

#include "TsUninstall/Feedback.h"
#include "TsUninstall/FeedbackView.h"
#include "WizardFixture.h"
#include "platform/Shell.h"

namespace wizardtest {
namespace {

constexpr const char* kMailProgram = "\"/usr/sbin/sendmail\"";

class FeedbackPageTest : public WizardFixture {
protected:
    void openFeedbackPage() {
        m_page = WizardFixture::openFeedbackPage();
        ASSERT_NE(m_page, nullptr);
    }
    std::string mailPath() const { return *m_temp / "tmp" + "/" + Feedback::kMailFileName; }
    // Each command is recorded with what the mail file held when it ran.
    platform::Services replacements() override {
        platform::Services services = WizardFixture::replacements();
        services.shellRunner = [this](const std::string& commandLine) {
            m_commands.push_back(commandLine);
            m_mailAtSend.push_back(std::filesystem::exists(mailPath()) ? testsupport::readFile(mailPath())
                                                                       : "");
            return 0;
        };
        return services;
    }
    // The log lines of the send, less the one that says the product's version is not known
    // (no uninstallation really ran here).
    static std::vector<std::string> sendLines(const testsupport::LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.lines()) {
            if (line.rfind("Can't get the product bundle version", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    void expectSent() {
        EXPECT_EQ(m_page->m_btnSend->text(), text("IDS_BTN_SENT"));
        EXPECT_NE(text("IDS_BTN_SENT"), "IDS_BTN_SENT");
        EXPECT_FALSE(m_page->m_btnSend->isEnabled());
        EXPECT_TRUE(m_page->m_emailSent);
        EXPECT_TRUE(m_page->m_progressCircle->isHidden());
        EXPECT_FALSE(m_page->m_progressCircle->isAnimating());
    }

    FeedbackView* m_page = nullptr;
    std::vector<std::string> m_mailAtSend;
};

struct SendCase {
    const char* name;
    int reason;
    QString senderName, email, notes;
    bool contactMe;
    std::string report;  // the mail's lines after the four header lines; %R is the reason
};

class FeedbackSendTable : public FeedbackPageTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(FeedbackSendTable, SendsTheControlsOnceAndEndsSent) {
    const SendCase& c = GetParam();
    openFeedbackPage();
    m_page->m_cmbboxReason->setCurrentIndex(c.reason);
    m_page->m_txtName->setText(c.senderName);
    m_page->m_txtEmail->setText(c.email);
    m_page->m_txtNotes->setText(c.notes);
    m_page->m_chkboxContactMe->setChecked(c.contactMe);
    testsupport::LogCapture log;

    QElapsedTimer elapsed;
    elapsed.start();
    m_page->m_btnSend->click();
    EXPECT_GE(elapsed.elapsed(), 1000);

    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_commands[0].rfind(std::string(kMailProgram) + " -F '", 0), 0u) << m_commands[0];
    EXPECT_TRUE(m_commands[0].ends_with(" -t < " + platform::shell::quote(mailPath()) + " "))
        << m_commands[0];
    const std::string reasonKey = "IDS_UNINS_R" + std::to_string(c.reason);
    const QString reason = text(reasonKey.c_str());
    ASSERT_NE(reason.toStdString(), reasonKey);
    std::string report = c.report;
    report.replace(report.find("%R"), 2, reason.toStdString());
    const std::string mail = m_mailAtSend[0];
    const size_t reportStart = mail.find("Reason to uninstall");
    ASSERT_NE(reportStart, std::string::npos) << mail;
    EXPECT_EQ(mail.substr(reportStart), report);

    EXPECT_FALSE(std::filesystem::exists(mailPath()));
    EXPECT_EQ(sendLines(log),
              (std::vector<std::string>{"file (" + mailPath() + ") created", "Removed temporary file "}));
    expectSent();
    const size_t linesAfterSend = log.lines().size();

    // Sent stays sent: neither the disabled button nor the handler itself sends again.
    m_page->m_btnSend->click();
    m_page->onClickSend(m_page->m_btnSend);
    settle();
    EXPECT_EQ(m_commands.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(mailPath()));
    EXPECT_EQ(log.lines().size(), linesAfterSend);
    expectSent();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeedbackSendTable,
    ::testing::Values(SendCase{"EmptyFieldsBoxOff", 0, "", "", "", false,
                               "Reason to uninstall : %R\nSender Name: \nSender Email: \nNotes :  \n"
                               "Sender may be contacted: No \n\n"},
                      SendCase{
                          "FilledFieldsBoxOn", 4, QString::fromUtf8("Jürgen Groß"), "jg@example.org",
                          "Too slow for me", true,
                          "Reason to uninstall : %R\nSender Name: Jürgen Groß\nSender Email: jg@example.org\n"
                          "Notes : Too slow for me \nSender may be contacted: Yes \n\n"}),
    [](const ::testing::TestParamInfo<SendCase>& param) { return std::string(param.param.name); });

// The Feedback page says whether the product went: after a run that finished it thanks for
// the answer, after one that failed it says so with the product's name.
struct FeedbackTextCase {
    const char* name;
    int32_t result;
    const char* key;
};

class FeedbackTextTable : public WizardFixture, public ::testing::WithParamInterface<FeedbackTextCase> {};

TEST_P(FeedbackTextTable, SaysHowTheRunEnded) {
    const FeedbackTextCase& c = GetParam();
    openWizard();
    clickNext();
    m_results = {c.result};
    clickNext();
    if (m_view->m_currentView == 2) {
        clickNext();  // from the failure display on to the Feedback page, without another run
    }
    ASSERT_EQ(m_view->m_currentView, 3);
    auto* page = static_cast<FeedbackView*>(m_view->m_viewControllers[3].get());
    const QString expected =
        c.result == 1 ? text(c.key) : text(c.key).replace("%@", "Orvane Tessarin 2019 for Mac");
    EXPECT_NE(text(c.key), c.key);
    EXPECT_EQ(page->m_viewText->text(), expected);
    EXPECT_FALSE(expected.contains("%@"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedbackTextTable,
                         ::testing::Values(FeedbackTextCase{"Done", 1, "IDS_FEEDBACKVIEW"},
                                           FeedbackTextCase{"Failed", 4, "IDS_FEEDBACKVIEW_FAILED"},
                                           FeedbackTextCase{"FailedOtherwise", 5, "IDS_FEEDBACKVIEW_FAILED"}),
                         [](const ::testing::TestParamInfo<FeedbackTextCase>& p) {
                             return std::string(p.param.name);
                         });

// During the wait the spinner shows and repaints: the wait hands non-input events on.
TEST_F(FeedbackPageTest, TheSpinnerTurnsDuringTheWait) {
    openFeedbackPage();
    int paints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++*count;
            }
            return false;
        }
    } counter(&paints);
    m_page->m_progressCircle->installEventFilter(&counter);
    bool shownTurning = false;
    QTimer::singleShot(300, m_page->m_btnSend, [&] {
        shownTurning = m_page->m_progressCircle->isVisible() && m_page->m_progressCircle->isAnimating() &&
                       m_page->m_progressCircle->isIndeterminate();
    });
    m_page->m_btnSend->click();
    const int paintsDuringSend = paints;
    m_page->m_progressCircle->removeEventFilter(&counter);

    EXPECT_TRUE(shownTurning);
    EXPECT_GE(paintsDuringSend, 5);
    expectSent();
}

// A mail file that cannot be written (its path is longer than any path may be, which holds
// for root too) is not handed to the mail program; the page ends sent all the same.
TEST_F(FeedbackPageTest, AFailedWriteRunsNoCommandAndStillEndsSent) {
    openFeedbackPage();
    std::string folder = *m_temp / "long";
    while (folder.size() < 4085) {
        folder += "/" + std::string(std::min<size_t>(200, 4085 - folder.size() - 1), 'd');
    }
    ASSERT_EQ(folder.size(), 4085u);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    testsupport::ScopedEnv tmpdir("TMPDIR", folder);
    testsupport::LogCapture log;

    m_page->m_btnSend->click();

    EXPECT_TRUE(m_commands.empty());
    const std::vector<std::string> lines = sendLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error writing file at " + folder + "/" + Feedback::kMailFileName + "\n", 0),
              0u);
    expectSent();
}

}  // namespace
}  // namespace wizardtest
