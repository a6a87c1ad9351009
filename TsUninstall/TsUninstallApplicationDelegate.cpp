/*
 * Chooses, once launching has finished, between refusing the command line, printing the plan,
 * uninstalling silently and opening the wizard. The choice reads options that the constructor has
 * already parsed. The runs without a window set the exit status and end the application, while the
 * wizard leaves control to the event loop. Beside them a poll turns key presses into named
 * notifications.
 */
#include "TsUninstall/TsUninstallApplicationDelegate.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>

#include <cstdio>

#include "TsUninstall/Localized.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/TsUninstallView.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "ui/AboutPanel.h"
#include "ui/DialogLook.h"
#include "ui/Event.h"
#include "ui/NotificationCenter.h"
#include "ui/RunLoop.h"
#include "ui/Timer.h"

TsUninstallApplicationDelegate::TsUninstallApplicationDelegate() {
    m_command.parseParameters();
}

TsUninstallApplicationDelegate::~TsUninstallApplicationDelegate() {
    // Left to the language, the credential prompt would go before the window controller, which is
    // declared ahead of it; resetting both here ends them while the prompt still exists.
    m_wizardServices.reset();
    mainUninstallController.reset();
}

void TsUninstallApplicationDelegate::applicationDidFinishLaunching() {
    ui::scheduledTimer(
        0.01, [this] { pollEventChanged(); }, true);
    // The order settles conflicts: a refused command line runs nothing, and a dry run that is also
    // silent prints the plan and removes nothing.
    if (const std::optional<int> refused = m_command.refusalOfCommandLine()) {
        m_exitStatus = *refused;
        ui::Application::terminate();
    } else if (m_command.dryRun) {
        printPlanAndTerminate();
    } else if (m_command.isSilent) {
        uninstallProductWithoutUI();
    } else {
        uninstallProductWithUI();
    }
}

void TsUninstallApplicationDelegate::printPlanAndTerminate() {
    m_exitStatus = m_command.printUninstallPlan();
    ui::Application::terminate();
}

void TsUninstallApplicationDelegate::uninstallProductWithoutUI() {
    // A null prompt tells the job that there is no dialog to ask for the administrator in.
    m_exitStatus =
        m_command.uninstallWithoutWindow(ui::Application::mayOpenWindow() ? &m_credentialPrompt : nullptr);
    ui::Application::terminate();
}

void TsUninstallApplicationDelegate::uninstallProductWithUI() {
    if (!ui::Application::hasDisplay()) {
        m_exitStatus = m_command.windowModeWithoutDisplay();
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
    // Starting with one empty piece keeps back() valid from the first character: "App.icns" gives
    // "App" and "icns", "App" gives one piece, and empty text gives one empty piece.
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
        // The lookup wants a name and an extension, so a file name with no dot or with two, as
        // "App.v2.icns", is not looked up.
        if (pieces.size() == 2) {
            const std::optional<std::string> path = bundle.pathForResource(pieces[0], pieces[1]);
            if (path) {
                icon = QPixmap(QString::fromStdString(*path));
            }
            platform::log("%@", {path.value_or("(null)")});
        }
    }
    // Covers a missing entry, a name that was not looked up, a resource not found and a file that
    // Qt cannot load.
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
    // The program has one name in the window title, the menu, the dialogs and About.
    const QString applicationName =
        localizedFormat("IDS_APPLNAME", TsUninstallUtility::getProductInstallName());
    auto* menuBar = new QMenuBar(window);
    menuBar->setObjectName("applicationMenuBar");
    QMenu* menu = menuBar->addMenu(localized("IDS_MENU_HELP"));
    menu->setObjectName("applicationMenu");
    QAction* about = menu->addAction(localizedFormat("IDS_MENU_ABOUT", applicationName.toStdString()));
    about->setObjectName("aboutAction");
    about->setMenuRole(QAction::AboutRole);
    // With the window as context, Qt drops the connection when the window is destroyed, so the
    // captured pointers are not used after it.
    QObject::connect(about, &QAction::triggered, window, [this, about] { onAboutMenuClicked(about); });
    // The menu bar sits above the pages; the window grows by its height so that no page
    // loses room to it.
    const int barHeight = menuBar->sizeHint().height();
    window->setMinimumHeight(window->minimumHeight() + barHeight);
    // QWIDGETSIZE_MAX is Qt's mark for no limit, so a window without one keeps it. With a bar of
    // 22, a window fixed at 400 gets 422 for both limits.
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
    // Serial numbers are compared so that an event still current at the next poll is not posted
    // twice.
    if (!event || event->serial == prevEvent) {
        return;
    }
    // Noted before the type is tested, so that events other than key presses count as seen too.
    prevEvent = event->serial;
    if (event->type != ui::kEventTypeKeyDown) {
        return;
    }
    // An event without characters is still looked at for Shift-Tab by its key code.
    const int character = event->charactersIgnoringModifiers.isEmpty()
                              ? -1
                              : event->charactersIgnoringModifiers.at(0).unicode();
    ui::NotificationCenter& center = ui::NotificationCenter::defaultCenter();
    // An event without characters carries -1, which lies outside a character's range of 0 to
    // 65535, so it passes the four character tests and reaches the key code test.
    if (character == ui::kCharacterEscape) {
        center.postNotificationName("ESCKEYPRESSED");
    } else if (character == ui::kCharacterReturn) {
        center.postNotificationName("ENTERKEYPRESSED");
    } else if (character == ui::kCharacterTab) {
        center.postNotificationName("TABKEYPRESSED");
    } else if (character == ' ') {
        center.postNotificationName("SPACEKEYPRESSED");
    } else if (event->keyCode == ui::kKeyCodeTab &&
               (event->modifierFlags & ui::kEventModifierFlagShift) != 0) {
        // Reached only when the character is none of the four above: a Tab character posts
        // TABKEYPRESSED even with Shift held.
        center.postNotificationName("SHIFTTABKEYPRESSED", QStringLiteral("Shift-Tab"));
    }
}
