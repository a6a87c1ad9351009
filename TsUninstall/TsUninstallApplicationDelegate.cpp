#include "TsUninstall/TsUninstallApplicationDelegate.h"

#include <unistd.h>
#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "TsUninstall/Localized.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/TsUninstallView.h"
#include "TsUninstall/UninstallPlan.h"
#include "TsUninstall/UninstallReport.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/CredentialPrompt.h"
#include "platform/FileManager.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/ProcessInfo.h"
#include "ui/AboutPanel.h"
#include "ui/DialogLook.h"
#include "ui/Event.h"
#include "ui/NotificationCenter.h"
#include "ui/RunLoop.h"
#include "ui/Timer.h"

TsUninstallApplicationDelegate::TsUninstallApplicationDelegate() {
    parseParameters();
}

TsUninstallApplicationDelegate::~TsUninstallApplicationDelegate() {
    m_wizardServices.reset();
    mainUninstallController.reset();
}

void TsUninstallApplicationDelegate::parseParameters() {
    isSilent = false;
    savePreferences = false;
    userName.reset();
    password.reset();
    dryRun = false;
    exitStatusRequested = false;
    passwordFromStandardInput = false;
    reportPath.reset();

    const std::vector<std::string>& arguments = platform::ProcessInfo::arguments();
    if (arguments.size() < 2) {
        return;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-silent") {
            isSilent = true;
        } else if (argument == "-username") {
            if (++i >= arguments.size()) {
                break;
            }
            userName = arguments[i];
        } else if (argument == "-password") {
            if (++i >= arguments.size()) {
                break;
            }
            password.emplace(arguments[i]);
            // From here on the password lives only in locked memory: ps and
            // /proc/<pid>/cmdline no longer show it.
            platform::ProcessInfo::wipeArgument(i);
        } else if (argument == "-savepreferences") {
            savePreferences = true;
        } else if (argument == "-dryrun") {
            dryRun = true;
        } else if (argument == "-exitstatus") {
            exitStatusRequested = true;
        } else if (argument == "-passwordstdin") {
            passwordFromStandardInput = true;
        } else if (argument == "-report") {
            if (++i >= arguments.size()) {
                platform::log("-report without a file is ignored");
                break;
            }
            reportPath = arguments[i];
        }
    }
}

void TsUninstallApplicationDelegate::applicationDidFinishLaunching() {
    ui::scheduledTimer(
        0.01, [this] { pollEventChanged(); }, true);
    if (dryRun) {
        printUninstallPlan();
    } else if (isSilent) {
        uninstallProductWithoutUI();
    } else {
        uninstallProductWithUI();
    }
}

namespace {

// What would have been an alert, as a log line: a silent run that reports by its exit
// status waits for nobody.
class LogAlert final : public platform::Alert {
public:
    int runModal(const platform::AlertRequest& request) override {
        platform::log("Alert: %@ %@", {request.messageText, request.informativeText});
        return platform::kAlertFirstButtonReturn;
    }
};

// A line of standard input is at most this long; a longer one is no password.
constexpr size_t kMaxPasswordLength = 4096;

}  // namespace

bool TsUninstallApplicationDelegate::mayShowWindows() const {
    return !dryRun && !(isSilent && exitStatusRequested);
}

void TsUninstallApplicationDelegate::readPasswordFromStandardInput() {
    if (isatty(STDIN_FILENO) != 0) {
        platform::log(
            "-passwordstdin: standard input is a terminal; the password is asked for there instead");
        return;
    }
    // Byte by byte into locked memory: no other buffer ever holds the password.
    platform::SecureString line;
    bool ended = false;
    char c = 0;
    while (line.size() <= kMaxPasswordLength) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        line.append(std::string_view(&c, 1));
    }
    c = 0;
    if (line.size() > kMaxPasswordLength) {
        platform::log("Error:-passwordstdin: the line on standard input is too long; no password is offered");
        return;
    }
    if (line.empty() && !ended) {
        platform::log("Error:-passwordstdin: standard input holds nothing; no password is offered");
        return;
    }
    password.emplace(std::move(line));
}

void TsUninstallApplicationDelegate::printUninstallPlan() {
    const auto started = std::chrono::system_clock::now();
    const UninstallRecord plan = TsUninstallUtility::planUninstall(savePreferences);
    if (plan.resultCode) {
        std::cout << "refuse\trun\t\t(" << resultCodeName(*plan.resultCode) << ")\n";
    }
    for (const PlanItem& item : plan.items) {
        std::cout << planLine(item) << "\n";
    }
    std::cout.flush();
    if (exitStatusRequested) {
        m_exitStatus = exitStatusFor(plan);
    }
    if (reportPath) {
        ReportRun run{started,
                      std::chrono::system_clock::now(),
                      platform::FileManager::userName(),
                      TsUninstallUtility::getProductBundleVersion(),
                      platform::Bundle::mainBundle().infoString("CFBundleVersion"),
                      isSilent,
                      savePreferences,
                      dryRun,
                      exitStatusRequested,
                      passwordFromStandardInput,
                      userName};
        (void)writeUninstallReport(*reportPath, uninstallReportJson(plan, run));
    }
    ui::Application::terminate();
}

void TsUninstallApplicationDelegate::uninstallProductWithoutUI() {
    const auto started = std::chrono::system_clock::now();
    if (passwordFromStandardInput) {
        readPasswordFromStandardInput();
    }
    LogAlert logAlert;
    platform::TerminalCredentialPrompt terminalPrompt;
    std::optional<platform::ScopedServices> prompts;
    if (!mayShowWindows()) {
        prompts.emplace(platform::Services{.alert = &logAlert, .credentialPrompt = &terminalPrompt});
    } else if (isatty(STDIN_FILENO) == 0 && ui::Application::mayOpenWindow()) {
        // Without a terminal to ask on (a start from a launcher or a management tool), the
        // administrator is asked in the wizard's dialog where a window may be opened.
        prompts.emplace(platform::Services{.credentialPrompt = &m_credentialPrompt});
    }
    const bool wantRecord = exitStatusRequested || reportPath.has_value();
    UninstallRecord record;
    const int32_t result = TsUninstallUtility::uninstallProductWithUserName(
        userName, password, savePreferences, wantRecord ? &record : nullptr);
    // The copy held for the request is not needed any more.
    password.reset();
    record.resultCode = result;
    if (exitStatusRequested) {
        m_exitStatus = exitStatusFor(record);
    }
    if (reportPath) {
        ReportRun run{started,
                      std::chrono::system_clock::now(),
                      platform::FileManager::userName(),
                      TsUninstallUtility::getProductBundleVersion(),
                      platform::Bundle::mainBundle().infoString("CFBundleVersion"),
                      isSilent,
                      savePreferences,
                      dryRun,
                      exitStatusRequested,
                      passwordFromStandardInput,
                      userName};
        (void)writeUninstallReport(*reportPath, uninstallReportJson(record, run));
    }
    ui::Application::terminate();
}

void TsUninstallApplicationDelegate::uninstallProductWithUI() {
    if (!ui::Application::hasDisplay()) {
        std::fputs(
            "TsUninstall: no display can be used for the uninstaller's window (DISPLAY is unset or its "
            "X server does not answer). Run it on a desktop, or with -silent.\n",
            stderr);
        ui::Application::terminate();
        return;
    }
    registerWizardNibClasses();
    // While the wizard runs, the administrator is asked in a dialog, and the window keeps
    // painting (the progress bar moving) while a privileged command is waited for.
    m_wizardServices.emplace(platform::Services{.credentialPrompt = &m_credentialPrompt,
                                                .waitHook = [] { ui::pumpNonInputEvents(); }});
    mainUninstallController = std::make_unique<ui::WindowController>("MainUninstallWindow");
    if (mainUninstallController->window() == nullptr) {
        std::fputs("TsUninstall: the uninstaller's window cannot be loaded; the bundle is damaged.\n",
                   stderr);
        ui::Application::terminate();
        return;
    }
    installApplicationMenu(mainUninstallController->window());
    mainUninstallController->showWindow();
}

namespace {

// The pieces between the dots, empty ones included.
std::vector<std::string> splitAtDots(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        if (c == '.') {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    return pieces;
}

}  // namespace

QVariantMap TsUninstallApplicationDelegate::aboutPanelOptions() {
    const platform::Bundle& bundle = platform::Bundle::mainBundle();
    QPixmap icon;
    if (const std::optional<std::string> iconFile = bundle.infoString("CFBundleIconFile")) {
        const std::vector<std::string> pieces = splitAtDots(*iconFile);
        if (pieces.size() == 2) {
            const std::optional<std::string> path = bundle.pathForResource(pieces[0], pieces[1]);
            if (path) {
                icon = QPixmap(QString::fromStdString(*path));
            }
            platform::log("%@", {path.value_or("(null)")});
        }
    }
    if (icon.isNull()) {
        icon = ui::applicationIcon();
    }
    const QString name = localizedFormat("IDS_APPLNAME", TsUninstallUtility::getProductInstallName());
    return QVariantMap{{ui::kAboutVersion, QStringLiteral("1.0")},
                       {ui::kAboutApplicationName, name},
                       {ui::kAboutApplicationIcon, icon},
                       {ui::kAboutCopyright, localized("IDS_COPYRIGHT")}};
}

void TsUninstallApplicationDelegate::onAboutMenuClicked(QObject* /*sender*/) {
    ui::orderFrontStandardAboutPanelWithOptions(aboutPanelOptions());
}

void TsUninstallApplicationDelegate::installApplicationMenu(ui::Window* window) {
    // This desktop keeps the About command in the Help menu, in the window's own menu bar.
    const QString applicationName = ui::uninstallerName();
    auto* menuBar = new QMenuBar(window);
    menuBar->setObjectName("applicationMenuBar");
    QMenu* menu = menuBar->addMenu(localized("IDS_MENU_HELP"));
    menu->setObjectName("applicationMenu");
    QAction* about = menu->addAction(localizedFormat("IDS_MENU_ABOUT", applicationName.toStdString()));
    about->setObjectName("aboutAction");
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, window, [this, about] { onAboutMenuClicked(about); });
    // The menu bar sits above the pages; the window grows by its height so that no page
    // loses room to it.
    const int barHeight = menuBar->sizeHint().height();
    window->setMinimumHeight(window->minimumHeight() + barHeight);
    if (window->maximumHeight() < QWIDGETSIZE_MAX - barHeight) {
        window->setMaximumHeight(window->maximumHeight() + barHeight);
    }
    window->resize(window->width(), window->height() + barHeight);
    if (window->layout() != nullptr) {
        window->layout()->setMenuBar(menuBar);
    }
}

void TsUninstallApplicationDelegate::pollEventChanged() {
    const std::optional<ui::Event> event = ui::currentEvent();
    if (!event || event->serial == prevEvent) {
        return;
    }
    prevEvent = event->serial;
    if (event->type != ui::kEventTypeKeyDown) {
        return;
    }
    // An event without characters is still looked at for Shift-Tab by its key code.
    const int c = event->charactersIgnoringModifiers.isEmpty()
                      ? -1
                      : event->charactersIgnoringModifiers.at(0).unicode();
    ui::NotificationCenter& center = ui::NotificationCenter::defaultCenter();
    if (c == 27) {
        center.postNotificationName("ESCKEYPRESSED");
    } else if (c == 13) {
        center.postNotificationName("ENTERKEYPRESSED");
    } else if (c == 9) {
        center.postNotificationName("TABKEYPRESSED");
    } else if (event->keyCode == ui::kKeyCodeTab &&
               (event->modifierFlags & ui::kEventModifierFlagShift) != 0) {
        center.postNotificationName("SHIFTTABKEYPRESSED", QStringLiteral("Shift-Tab"));
    }
}
