// Sending the report from the Feedback page: the page's once-only Send with its one-second
// wait.
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>

#include "TsUninstall/Feedback.h"
#include "TsUninstall/FeedbackView.h"
#include "WizardFixture.h"
#include "platform/Shell.h"
#include "ui/RunLoop.h"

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
    // Each command is recorded with what the mail file held when it ran and the longest
    // the page would wait for it; the mail program answers as m_mailProgram says (at once,
    // taking the mail, unless a test says otherwise).
    platform::Services replacements() override {
        platform::Services services = WizardFixture::replacements();
        services.boundedShellRunner = [this](const std::string& commandLine,
                                             std::chrono::milliseconds limit) {
            m_commands.push_back(commandLine);
            m_limits.push_back(limit);
            m_mailAtSend.push_back(std::filesystem::exists(mailPath()) ? testsupport::readFile(mailPath())
                                                                       : "");
            return m_mailProgram ? m_mailProgram(limit) : std::optional<int>(0);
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
    // The Parts' Sent state, with the line under the button that says how the send went.
    void expectSent(bool delivered = true) {
        EXPECT_FALSE(m_page->m_sendStatus->isHidden());
        EXPECT_EQ(m_page->m_sendStatus->text(),
                  text(delivered ? "IDS_FEEDBACK_THANKS" : "IDS_FEEDBACK_NOT_SENT"));
        EXPECT_EQ(m_page->m_btnSend->text(), text("IDS_BTN_SENT"));
        EXPECT_NE(text("IDS_BTN_SENT"), "IDS_BTN_SENT");
        EXPECT_FALSE(m_page->m_btnSend->isEnabled());
        EXPECT_TRUE(m_page->m_emailSent);
        EXPECT_TRUE(m_page->m_progressCircle->isHidden());
        EXPECT_FALSE(m_page->m_progressCircle->isAnimating());
    }

    FeedbackView* m_page = nullptr;
    std::vector<std::string> m_mailAtSend;
    std::vector<std::chrono::milliseconds> m_limits;
    std::function<std::optional<int>(std::chrono::milliseconds limit)> m_mailProgram;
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
// for root too) is not handed to the mail program; the page ends in the Sent state and says
// that nothing was sent.
TEST_F(FeedbackPageTest, AFailedWriteRunsNoCommandAndSaysNothingWasSent) {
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
    expectSent(false);
}

// The mail program runs for real here (a shell command standing in for it, through the
// product's own bounded runner) while the page waits as the wizard does, through the wait
// hook: a slow one keeps the spinner turning, one that fails or never ends leaves a line
// under the button that says the feedback was not sent, and the typed text stays.
struct MailProgramCase {
    const char* name;
    const char* command;         // what runs in the mail program's place
    int limitMs;                 // the wait's bound in this test (the page asks for 30 s)
    bool delivered;              // the page thanks rather than reports a failure
    bool spinnerTurnsMeanwhile;  // long enough to see the spinner move
};

class MailProgramTable : public FeedbackPageTest, public ::testing::WithParamInterface<MailProgramCase> {};

TEST_P(MailProgramTable, TheWindowKeepsPaintingAndTheLineSaysHowItWent) {
    const MailProgramCase& c = GetParam();
    openFeedbackPage();
    platform::ScopedServices waitHook({.waitHook = [] { ui::pumpNonInputEvents(); }});
    m_mailProgram = [&c](std::chrono::milliseconds /*limit*/) {
        return platform::shell::boundedSystemRunner(c.command, std::chrono::milliseconds(c.limitMs));
    };
    m_page->m_txtName->setText("Ada");
    m_page->m_txtNotes->setText(QString::fromUtf8("Zu langsam für mich"));
    std::set<QByteArray> spinnerPictures;
    QTimer sampler;
    sampler.setInterval(250);
    QObject::connect(&sampler, &QTimer::timeout, m_page->m_progressCircle, [&] {
        if (m_page->m_progressCircle->isVisible()) {
            const QImage picture = m_page->m_progressCircle->grab().toImage();
            spinnerPictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()),
                                              static_cast<qsizetype>(picture.sizeInBytes())));
        }
    });
    sampler.start();
    QElapsedTimer elapsed;
    elapsed.start();

    m_page->m_btnSend->click();
    sampler.stop();

    ASSERT_EQ(m_limits.size(), 1u);
    EXPECT_EQ(m_limits[0], FeedbackView::kMailProgramLimit);
    EXPECT_EQ(FeedbackView::kMailProgramLimit, std::chrono::seconds(30));
    EXPECT_LT(elapsed.elapsed(), 1000 + c.limitMs + 3000) << "the wait was not given up in time";
    if (c.spinnerTurnsMeanwhile) {
        EXPECT_GE(spinnerPictures.size(), 3u) << "the spinner stood still during the wait";
    }
    expectSent(c.delivered);
    EXPECT_EQ(m_page->m_txtName->text(), "Ada");
    EXPECT_EQ(m_page->m_txtNotes->text(), QString::fromUtf8("Zu langsam für mich"));
    EXPECT_FALSE(std::filesystem::exists(mailPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailProgramTable,
    ::testing::Values(MailProgramCase{"SlowButDelivers", "sleep 2.5", 30000, true, true},
                      MailProgramCase{"Fails", "exit 75", 30000, false, false},
                      MailProgramCase{"Missing", "/nonexistent/sendmail -t", 30000, false, false},
                      MailProgramCase{"NeverReturns", "sleep 600", 2500, false, true}),
    [](const ::testing::TestParamInfo<MailProgramCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wizardtest
