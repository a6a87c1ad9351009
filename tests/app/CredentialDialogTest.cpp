// The wizard's administrator dialog, between Continue on the Options page and the run:
// it appears when the right is requested without credentials by a user who is not root,
// says so when the password was wrong and lets the user try again, and a cancel keeps
// the wizard on the Options page. The password check is the sudo backend's own, against
// a stand-in for sudo that accepts one password.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <memory>

#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "WizardFixture.h"
#include "platform/AuthorizationBackend.h"
#include "platform/CredentialPrompt.h"
#include "platform/ProcessInfo.h"
#include "platform/Services.h"
#include "ui/QtCredentialPrompt.h"

namespace wizardtest {
namespace {

struct Answer {
    QString password;  // ignored when cancelling
    bool cancel = false;
};

struct Seen {
    bool failureShown = false;
    QString userName;
    QStringList words;  // title, heading, explanation, failure, the two labels, OK, Cancel
};

// What the dialog says, in the order of Seen::words.
QStringList wordsOf(QDialog* dialog) {
    const auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(name)->text(); };
    const auto formLabel = [dialog](const char* field) {
        auto* form = dialog->findChild<QFormLayout*>();
        auto* shown = qobject_cast<QLabel*>(form->labelForField(dialog->findChild<QLineEdit*>(field)));
        return shown != nullptr ? shown->text() : QString();
    };
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    return {dialog->windowTitle(),
            label("heading"),
            label("explanation"),
            label("failure"),
            formLabel("userName"),
            formLabel("password"),
            buttons->button(QDialogButtonBox::Ok)->text(),
            buttons->button(QDialogButtonBox::Cancel)->text()};
}

class CredentialDialogTest : public WizardFixture {
protected:
    void SetUp() override {
        WizardFixture::SetUp();
        m_sudo = *m_temp / "sudo";
        // No ticket ever (-n fails); -S accepts the one password on its first line.
        testsupport::writeFile(m_sudo,
                               "#!/bin/sh\n"
                               "case \" $* \" in *' -n '*) exit 1;; esac\n"
                               "IFS= read -r line; [ \"$line\" = 'right horse' ]\n");
        ASSERT_EQ(chmod(m_sudo.c_str(), 0700), 0);
        connectDialogAnswerer();
    }
    platform::Services replacements() override {
        platform::Services services = WizardFixture::replacements();
        services.credentialPrompt = &m_prompt;
        return services;
    }

    std::shared_ptr<platform::AuthorizationBackend> sudoStandIn() const {
        return platform::makeSudoAuthorizationBackend(m_sudo);
    }

    // Answers each dialog that shows, in order, from inside its modal loop.
    void connectDialogAnswerer() {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() != "credentialPrompt" || !widget->isVisible() ||
                    qobject_cast<QDialog*>(widget) == nullptr) {
                    continue;
                }
                auto* dialog = qobject_cast<QDialog*>(widget);
                keepPicture(dialog);
                m_buttonOrders.push_back(buttonOrder(dialog));
                m_seen.push_back({dialog->findChild<QLabel*>("failure")->isVisible(),
                                  dialog->findChild<QLineEdit*>("userName")->text(), wordsOf(dialog)});
                if (m_answers.empty() || m_answers.front().cancel) {
                    dialog->reject();
                } else {
                    dialog->findChild<QLineEdit*>("password")->setText(m_answers.front().password);
                    dialog->accept();
                }
                if (!m_answers.empty()) {
                    m_answers.pop_front();
                }
            }
        });
        m_poll.start();
    }

    // The dialog as shown, at normal and double density, for a person to look at
    // (<build>/test-output/dialogs/credential-LANG.png).
    static void keepPicture(QDialog* dialog) {
        const QString folder = QCoreApplication::applicationDirPath() + "/../test-output/dialogs";
        QDir().mkpath(folder);
        const QString name = folder + "/credential-" + qEnvironmentVariable("LANGUAGE", "en");
        dialog->grab().save(name + ".png");
        QPixmap dense(dialog->size() * 2);
        dense.setDevicePixelRatio(2.0);
        dialog->render(&dense);
        dense.save(name + "@2x.png");
    }

    // The dialog's buttons from left to right, each "*" when it shows an icon.
    static QStringList buttonOrder(QDialog* dialog) {
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        QStringList order;
        for (QPushButton* button : buttons) {
            order << button->text() + (button->icon().isNull() ? "" : "*") +
                         (button->isDefault() ? " (default)" : "");
        }
        return order;
    }

    std::vector<QStringList> m_buttonOrders;
    std::string m_sudo;
    ui::QtCredentialPrompt m_prompt;
    QTimer m_poll;
    std::deque<Answer> m_answers;
    std::vector<Seen> m_seen;
};

TEST_F(CredentialDialogTest, AWrongPasswordIsToldAndTheNextTryRunsTheUninstallation) {
    const platform::ScopedServices sudo({.authorizationBackend = sudoStandIn()});
    m_answers = {{"wrong horse"}, {"right horse"}};
    openWizard();
    clickNext();
    clickNext();
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_FALSE(m_seen[0].failureShown);
    EXPECT_TRUE(m_seen[1].failureShown);
    EXPECT_FALSE(m_seen[0].userName.isEmpty()) << "the invoking user is filled in";
    ASSERT_EQ(m_runs.size(), 1u);
    EXPECT_NE(m_runs[0].handle, nullptr);
    EXPECT_EQ(m_view->m_currentView, 3);
}

TEST_F(CredentialDialogTest, CancelKeepsTheOptionsPageAndRunsNothing) {
    const platform::ScopedServices sudo({.authorizationBackend = sudoStandIn()});
    m_answers = {{{}, true}};
    openWizard();
    clickNext();
    clickNext();
    EXPECT_EQ(m_seen.size(), 1u);
    EXPECT_TRUE(m_runs.empty());
    EXPECT_EQ(m_view->m_currentView, 1);
}

TEST_F(CredentialDialogTest, RootIsNotAsked) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the automatic backend asks only a user who is not root";
    }
    // The automatic choice: root.
    const platform::ScopedServices automatic(
        {.authorizationBackend = platform::realServices().authorizationBackend});
    openWizard();
    clickNext();
    clickNext();
    EXPECT_TRUE(m_seen.empty());
    ASSERT_EQ(m_runs.size(), 1u);
    EXPECT_EQ(m_view->m_currentView, 3);
}

struct WordsCase {
    const char* language;
    QStringList words;
};

class CredentialDialogWordsTest : public CredentialDialogTest,
                                  public ::testing::WithParamInterface<WordsCase> {
protected:
    void SetUp() override {
        m_language = std::make_unique<testsupport::ScopedEnv>("LANGUAGE", GetParam().language);
        CredentialDialogTest::SetUp();
    }
    void TearDown() override {
        CredentialDialogTest::TearDown();
        m_language.reset();
    }

    std::unique_ptr<testsupport::ScopedEnv> m_language;
};

// The uninstaller names itself and speaks the language in use, in the first dialog and
// in the one after a wrong password.
TEST_P(CredentialDialogWordsTest, TheDialogSaysWhoAsksInTheLanguageInUse) {
    const platform::ScopedServices sudo({.authorizationBackend = sudoStandIn()});
    m_answers = {{"wrong horse"}, {{}, true}};
    openWizard();
    clickNext();
    clickNext();
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].words, GetParam().words);
    EXPECT_EQ(m_seen[1].words, GetParam().words);
    EXPECT_TRUE(m_seen[1].failureShown);
    // The wizard's order: Cancel on the left, the default OK on the right, words alone.
    const QStringList& words = GetParam().words;
    ASSERT_EQ(m_buttonOrders.size(), 2u);
    EXPECT_EQ(m_buttonOrders[0], (QStringList{words[7], words[6] + " (default)"}));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, CredentialDialogWordsTest,
    ::testing::Values(
        WordsCase{
            "en",
            {"Orvane Tessarin 2019 for Mac Uninstaller",
             "Orvane Tessarin 2019 for Mac Uninstaller wants to make changes.",
             "Enter an administrator's name and password to allow this.",
             "The name or password was not correct. Try again.", "User name:", "Password:", "OK", "Cancel"}},
        WordsCase{
            "de",
            {QString::fromUtf8("Orvane Tessarin 2019 for Mac – Deinstallation"),
             QString::fromUtf8("Orvane Tessarin 2019 for Mac – Deinstallation möchte Änderungen vornehmen."),
             "Geben Sie Namen und Passwort eines Administrators ein, um dies zu erlauben.",
             "Name oder Passwort ist falsch. Versuchen Sie es erneut.", "Benutzername:", "Passwort:", "OK",
             "Abbrechen"}}),
    [](const ::testing::TestParamInfo<WordsCase>& param) { return std::string(param.param.language); });

}  // namespace
// Silent mode started without a terminal (from a launcher or a management tool) asks for
// the administrator in the wizard's dialog where a window may be opened; the terminal
// prompt in force would find no one to ask.
class SilentCredentialDialogTest : public CredentialDialogTest {
protected:
    platform::Services replacements() override {
        platform::Services services = CredentialDialogTest::replacements();
        services.credentialPrompt = &m_terminal;
        return services;
    }
    platform::TerminalCredentialPrompt m_terminal;
};

TEST_F(SilentCredentialDialogTest, SilentModeWithoutATerminalAsksInTheDialog) {
    const platform::ScopedServices sudo({.authorizationBackend = sudoStandIn()});
    std::string program = "/Applications/Tessarin 2019/U.app/Contents/MacOS/TsUninstall";
    std::string silent = "-silent";
    char* argv[] = {program.data(), silent.data(), nullptr};
    platform::ProcessInfo::setArguments(2, argv);
    // Standard input is no terminal, as for a start from a launcher.
    const int savedInput = dup(STDIN_FILENO);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(savedInput, 0);
    ASSERT_GE(nothing, 0);
    ASSERT_EQ(dup2(nothing, STDIN_FILENO), STDIN_FILENO);
    close(nothing);
    m_answers = {{{}, true}};

    TsUninstallApplicationDelegate delegate;
    delegate.uninstallProductWithoutUI();

    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    ASSERT_EQ(m_seen.size(), 1u) << "the administrator was not asked in the dialog";
    EXPECT_EQ(m_seen[0].words[0].isEmpty(), false);
}

}  // namespace wizardtest
