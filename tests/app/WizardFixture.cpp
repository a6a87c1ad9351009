/*
 * Runs the real wizard window inside one test process, with its surroundings replaced by members
 * the test can set and read. SetUp builds a temporary bundle and installs the replacement
 * services. openWizard then loads the window and fills m_window and m_view, which the click, key
 * and release methods read, so it has to come first. Input helpers end by pumping the event loop,
 * so a test sees the state after the wizard has reacted. TearDown undoes the steps while the
 * scripted services are still in place.
 */
#include "WizardFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWindow>

#include "TsUninstall/TsUninstallUtility.h"
#include "platform/Bundle.h"
#include "platform/ProcessInfo.h"
#include "ui/Application.h"
#include "ui/Event.h"

// Qt's own entry for a key event from the window system (the path real keys take).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace wizardtest {
namespace {

// One instance serves the whole process, built on the first call and never deleted. argc and argv
// are static because QApplication keeps references to them for its lifetime.
QApplication& application() {
    static int argc = 1;
    static char name[] = "ts_app_tests";
    static char* argv[] = {name, nullptr};
    // Has to be set before the constructor below, which chooses the platform plugin. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* instance = [] {
        auto* made = new QApplication(argc, argv);
        ui::installApplicationStyle();  // the program's own, as ApplicationMain sets it
        ui::installEventTracker();
        return made;
    }();
    return *instance;
}

void copyInto(const QString& from, const QString& to) {
    // QFile::copy neither creates folders nor overwrites, so the parent (such as en.lproj) is made
    // first and the target must be new.
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
}

}  // namespace

int ScriptedAlert::runModal(const platform::AlertRequest& request) {
    // Recorded before the answer is chosen, so requests without a scripted answer are also seen.
    shown.push_back(request);
    if (answers.empty()) {
        return platform::kAlertFirstButtonReturn;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void WizardFixture::SetUp() {
    application();
    m_temp = std::make_unique<testsupport::TempDir>();
    testsupport::makeDirectories(*m_temp / "home");
    testsupport::makeDirectories(*m_temp / "tmp");
    m_home = std::make_unique<testsupport::ScopedEnv>("HOME", *m_temp / "home");
    m_tmpdir = std::make_unique<testsupport::ScopedEnv>("TMPDIR", *m_temp / "tmp");

    // The uninstaller's bundle with the resources the wizard reads.
    const QString bundle = QString::fromStdString(*m_temp / "Tessarin 2019 Uninstaller.app");
    const QString resources = bundle + "/Contents/Resources/";
    // Resolved from this source file's own path: tests/app/../../resources/ is the resources
    // folder beside tests.
    const QString source = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("../../resources/");
    for (const char* name :
         {"MainUninstallWindow.ui", "OverviewView.ui", "OptionsView.ui", "UninstallView.ui",
          "FeedbackView.ui", "DotBlue.tiff", "DotGray.tiff", "DotGrayDisabled.tiff", "mac_uninstall.tiff",
          "en.lproj/Localizable.strings", "de.lproj/Localizable.strings"}) {
        copyInto(source + name, resources + name);
    }
    // Must exist before replacements() copies the pointer into the services.
    m_backend = std::make_shared<testsupport::TestAuthorizationBackend>();
    m_services.emplace(replacements());
    registerWizardNibClasses(*this);
}

void WizardFixture::TearDown() {
    m_controller.reset();
    m_delegate.reset();
    // Work still queued by the closed window runs here, while alerts, commands and quitting are
    // scripted. The environment is restored next, and the folder it pointed into goes last.
    settle();
    m_services.reset();
    m_tmpdir.reset();
    m_home.reset();
    m_temp.reset();
}

// The lambdas and the alert pointer refer to this fixture, so the services must not outlive it.
// All three runners append to one list, which keeps the order of commands across them, and report
// 0.
platform::Services WizardFixture::replacements() {
    return platform::Services{
        .alert = &m_alert,
        .authorizationBackend = m_backend,
        .shellRunner =
            [this](const std::string& commandLine) {
                m_commands.push_back(commandLine);
                return 0;
            },
        .programRunner =
            [this](const std::vector<std::string>& words) {
                m_commands.push_back(testsupport::commandLine(words));
                return 0;
            },
        .boundedShellRunner =
            [this](const std::string& commandLine, std::chrono::milliseconds /*limit*/) {
                m_commands.push_back(commandLine);
                return std::optional<int>(0);
            },
        .mainBundle = std::make_shared<platform::Bundle>(*m_temp / "Tessarin 2019 Uninstaller.app"),
        .terminate = [this] { ++m_terminations; }};
}

bool WizardFixture::isRunningProduct(const std::string& productWord) {
    return productWord == "Tessarin" && m_productRunning;
}

int32_t WizardFixture::uninstallProductwithAuthorization(platform::AuthorizationRef* authorization,
                                                         bool savePreferences, UninstallRecord* record) {
    // With no record queued, the caller's record is left untouched. A queued one replaces it
    // whole.
    if (record != nullptr && !m_records.empty()) {
        *record = m_records.front();
        m_records.pop_front();
    }
    m_runs.push_back(Run{authorization != nullptr ? *authorization : nullptr, savePreferences});
    m_handleLog.emplace_back('r', m_runs.back().handle);
    // Results are used up front to back: with {4, 1} the first run returns 4, the second 1, and a
    // third falls back to 1.
    const int32_t result = m_results.empty() ? 1 : m_results.front();
    if (!m_results.empty()) {
        m_results.pop_front();
    }
    return result;
}

UninstallRecord WizardFixture::planUninstall(bool /*savePreferences*/) {
    return m_plan;
}

platform::OSStatus WizardFixture::releaseAuthorization(platform::AuthorizationRef authorization) {
    m_handleLog.emplace_back('f', authorization);
    // Sampled before the handle is freed, so a test can tell whether the button was already
    // enabled at that moment.
    m_continueEnabledAtRelease.push_back(m_view->m_nextButton->isEnabled());
    return platform::AuthorizationFree(authorization, platform::kAuthorizationFlagDefaults);
}

void WizardFixture::openWizard() {
    static char program[] = "TsUninstall";
    // Replaces the test runner's own command line, so the wizard sees a program name and no
    // options.
    static char* arguments[] = {program, nullptr};
    platform::ProcessInfo::setArguments(1, arguments);
    m_delegate = std::make_unique<TsUninstallApplicationDelegate>();
    // The last key of an earlier test is still the current event; a program that has just
    // started has none.
    m_delegate->pollEventChanged();
    m_controller = std::make_unique<ui::WindowController>("MainUninstallWindow");
    m_window = m_controller->window();
    ASSERT_NE(m_window, nullptr);
    m_view = m_window->findChild<TsUninstallView*>();
    ASSERT_NE(m_view, nullptr);
    m_controller->showWindow();
    QElapsedTimer waited;
    waited.start();
    // Activation arrives as an event, so the loop pumps events until it does, for at most about
    // five seconds.
    while (!m_window->isActiveWindow() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(m_window->isActiveWindow());
    settle();
}

QString WizardFixture::text(const char* key) const {
    return QString::fromStdString(TsUninstallUtility::getLocalizedStringforKey(key));
}

void WizardFixture::clickNext() {
    m_view->m_nextButton->click();
    settle();
}

FeedbackView* WizardFixture::openFeedbackPage() {
    openWizard();
    clickNext();
    // Discards results left in the queue, so this run surely returns 1. The first click leads from
    // page 0 to 1, the second starts the run and ends on page 3.
    m_results = {1};
    clickNext();
    EXPECT_EQ(m_view->m_currentView, 3);
    return m_view->m_currentView == 3 ? static_cast<FeedbackView*>(m_view->m_viewControllers[3].get())
                                      : nullptr;
}

void WizardFixture::clickBack() {
    m_view->m_backButton->click();
    settle();
}

void WizardFixture::closeWindow() {
    m_window->close();
    settle();
}

void WizardFixture::pressKey(int key, Qt::KeyboardModifiers modifiers) {
    // Keys other than these three are sent with empty text.
    QString characters;
    if (key == Qt::Key_Return) {
        characters = QString(QChar(13));
    } else if (key == Qt::Key_Escape) {
        characters = QString(QChar(27));
    } else if (key == Qt::Key_Tab) {
        characters = QString(QChar(9));
    }
    pressKey(key, modifiers, characters);
}

void WizardFixture::pressKey(int key, Qt::KeyboardModifiers modifiers, const QString& characters) {
    deliverKey(key, modifiers, characters);
    // The poll looks at the current event, so it has to follow the delivery and come before other
    // events are processed.
    m_delegate->pollEventChanged();
    settle();
}

void WizardFixture::deliverKey(int key, Qt::KeyboardModifiers modifiers, const QString& characters) {
    // An active window other than the wizard's, such as a dialog, gets the key first.
    QWindow* handle = QApplication::activeWindow() != nullptr ? QApplication::activeWindow()->windowHandle()
                                                              : m_window->windowHandle();
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, characters);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, characters);
    QCoreApplication::processEvents();
}

void WizardFixture::settle() {
    // Handling one event can queue another, so a single pass may leave work behind; three passes
    // cover a short chain.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace wizardtest
