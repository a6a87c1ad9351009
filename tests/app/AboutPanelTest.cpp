// The About command: the panel's four values, the icon named by the information file (or
// the application's own), and the application menu that offers the command.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "WizardFixture.h"
#include "platform/Bundle.h"
#include "platform/Services.h"
#include "ui/AboutPanel.h"
#include "ui/QtAlert.h"

namespace wizardtest {
namespace {

// Writes a small application bundle into the fixture's temporary folder and puts it in force as
// the main bundle. The tests call writeInfo before openWizard, so the replacement already holds
// while the window is built.
class AboutPanelTest : public WizardFixture {
protected:
    // An information file with `iconFile` (absent: no such key) and an uninstaller
    // version other than the panel's, and the icon among the resources.
    void writeInfo(const std::optional<std::string>& iconFile,
                   const std::optional<std::string>& displayName = std::nullopt) {
        const std::string bundle = *m_temp / "Tessarin 2019 Uninstaller.app";
        std::string plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleName</key><string>Tessarin 2019 Uninstaller</string>"
            "<key>CFBundleVersion</key><string>7.3.0</string>";
        if (displayName) {
            // Both optional values go into the XML unescaped, so a test must not pass text with &
            // or < in it.
            plist += "<key>CFBundleDisplayName</key><string>" + *displayName + "</string>";
        }
        if (iconFile) {
            plist += "<key>CFBundleIconFile</key><string>" + *iconFile + "</string>";
        }
        testsupport::writeFile(bundle + "/Contents/Info.plist", plist + "</dict></plist>\n");
        m_iconPath = bundle + "/Contents/Resources/TsUninstall.png";
        // The picture is found from this source file's own path, two folders up, so the source
        // tree has to be there when the test runs.
        testsupport::writeFile(m_iconPath,
                               testsupport::readFile(QFileInfo(QStringLiteral(__FILE__))
                                                         .absoluteDir()
                                                         .filePath("../../resources/TsUninstall.png")
                                                         .toStdString()));
        // A bundle object of its own, which reads the new file.
        m_bundle.emplace(platform::Services{.mainBundle = std::make_shared<platform::Bundle>(bundle)});
    }
    // Set by writeInfo; the tests load the expected picture from here and expect this path in the
    // log.
    std::string m_iconPath;
    // Empty until writeInfo has a bundle to install, then in force until the test object goes.
    std::optional<platform::ScopedServices> m_bundle;
};

struct IconCase {
    const char* name;
    std::optional<std::string> iconFile;
    bool fromFile;                    // the bundle's icon file, else the application's icon
    std::vector<std::string> logged;  // "" stands for the icon file's path
};

// The fixture is not a TestWithParam, so the parameter comes in through the interface class beside
// it.
class AboutIconTable : public AboutPanelTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(AboutIconTable, ShowsTheFourValues) {
    const IconCase& c = GetParam();
    writeInfo(c.iconFile);
    openWizard();
    // Opened after the wizard, so lines logged while the window came up are not compared; whatever
    // is logged from here to the last check is.
    testsupport::LogCapture log;

    const QVariantMap options = TsUninstallApplicationDelegate::aboutPanelOptions();

    // QVariantMap returns its keys sorted, so the expected list has to be in that order too.
    // Comparing the whole list also catches a value too many.
    EXPECT_EQ(options.keys(), (QStringList{ui::kAboutApplicationIcon, ui::kAboutApplicationName,
                                           ui::kAboutCopyright, ui::kAboutVersion}));
    // The information file says 7.3.0, so a version taken from there fails here.
    EXPECT_EQ(options.value(ui::kAboutVersion).toString(), "1.0");
    EXPECT_EQ(options.value(ui::kAboutApplicationName).toString(), m_window->windowTitle());
    // The literal is checked as well, since the comparison with the title would also pass if both
    // were empty.
    EXPECT_EQ(options.value(ui::kAboutApplicationName).toString(),
              "Orvane Tessarin 2019 for Mac Uninstaller");
    EXPECT_EQ(options.value(ui::kAboutCopyright).toString(), text("IDS_COPYRIGHT"));
    // If the lookup gave back the bare key, the check above would compare the key with itself and
    // pass; this rules that out.
    EXPECT_NE(text("IDS_COPYRIGHT"), "IDS_COPYRIGHT");

    const QImage shown = options.value(ui::kAboutApplicationIcon).value<QPixmap>().toImage();
    const QImage file = QPixmap(QString::fromStdString(m_iconPath)).toImage();
    const QImage application = ui::applicationIcon().toImage();
    // The file's picture must load and differ from the application's icon, or the comparison below
    // could pass with the wrong one shown.
    ASSERT_FALSE(file.isNull());
    ASSERT_NE(file, application);
    EXPECT_EQ(shown, c.fromFile ? file : application);
    std::vector<std::string> logged = c.logged;
    // The path is known only at run time, so it is filled in here: {""} becomes the icon path,
    // {"(null)"} stays as it is, and {} demands that nothing was logged.
    for (std::string& line : logged) {
        line = line.empty() ? m_iconPath : line;
    }
    EXPECT_EQ(log.lines(), logged);
}

// The rows separate two ways of falling back to the application's icon. A name with exactly one
// dot is expected to log a line, the path found or "(null)" as for "Missing.png". No dot, two dots
// or no key at all must log nothing.
INSTANTIATE_TEST_SUITE_P(Cases, AboutIconTable,
                         ::testing::Values(IconCase{"NameAndExtension", "TsUninstall.png", true, {""}},
                                           IconCase{"NoDot", "TsUninstall", false, {}},
                                           IconCase{"TwoDots", "TsUninstall.icon.png", false, {}},
                                           IconCase{"OnlyADot", ".", false, {"(null)"}},
                                           IconCase{"NoSuchResource", "Missing.png", false, {"(null)"}},
                                           IconCase{"NoIconFile", std::nullopt, false, {}}),
                         [](const ::testing::TestParamInfo<IconCase>& p) {
                             // GoogleTest appends this to the test's name, so each row needs a
                             // different one made of letters, digits or underscores.
                             return std::string(p.param.name);
                         });

// The application menu's About command brings the panel up; the menu bar takes no room
// from the pages.
TEST_F(AboutPanelTest, TheMenuCommandShowsThePanel) {
    writeInfo("TsUninstall.png");
    openWizard();
    // Measured before the menu exists, to be compared once it is installed. The height check
    // further down shows that the bar is really there, so equal page sizes are not just the result
    // of a missing bar.
    const QSize pages = m_view->size();
    m_delegate->installApplicationMenu(m_window);
    settle();
    EXPECT_EQ(m_view->size(), pages);
    auto* menuBar = m_window->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_GT(menuBar->height(), 0);
    auto* about = m_window->findChild<QAction*>("aboutAction");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "About Orvane Tessarin 2019 for Mac Uninstaller");
    // Stops the test here unless there is exactly one menu, as front() needs a list that is not
    // empty.
    ASSERT_EQ(menuBar->actions().size(), 1);
    EXPECT_EQ(menuBar->actions().front()->text(), "&Help");

    about->trigger();
    settle();
    QWidget* panel = ui::standardAboutPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->findChild<QLabel*>("applicationName")->text(), m_window->windowTitle());
    EXPECT_EQ(panel->findChild<QLabel*>("version")->text(), "Version 1.0");
    EXPECT_EQ(panel->findChild<QLabel*>("copyright")->text(), text("IDS_COPYRIGHT"));
    EXPECT_FALSE(panel->findChild<QLabel*>("icon")->pixmap().isNull());
    // Kept as test output, to look at.
    const QString output = QCoreApplication::applicationDirPath() + "/../test-output/about-offscreen";
    QDir().mkpath(output);
    // The result of mkpath is not looked at; a folder that could not be made shows up as a failed
    // save.
    EXPECT_TRUE(m_window->grab().save(output + "/WindowWithMenu.png"));
    EXPECT_TRUE(panel->grab().save(output + "/AboutPanel.png"));
    // The panel comes from a global function and not from this test, so it is closed here and does
    // not stay open into the next one.
    panel->close();
}

// In German the menu and its command are German too.
TEST_F(AboutPanelTest, TheHelpMenuSpeaksGerman) {
    // Set before the window and the menu build their texts, and kept until the test ends.
    testsupport::ScopedEnv language("LANGUAGE", "de");
    writeInfo("TsUninstall.png");
    openWizard();
    m_delegate->installApplicationMenu(m_window);
    auto* menuBar = m_window->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    ASSERT_EQ(menuBar->actions().size(), 1);
    EXPECT_EQ(menuBar->actions().front()->text(), "&Hilfe");
    EXPECT_EQ(m_window->findChild<QAction*>("aboutAction")->text(),
              QString::fromUtf8("Über Orvane Tessarin 2019 for Mac – Deinstallation"));
}

// An alert and the About panel are titled with the uninstaller's one name, the wizard's
// window title, and the alert shows the uninstaller's icon, not a stock one.
TEST_F(AboutPanelTest, AlertsAndPanelsSpeakForTheUninstaller) {
    // This display name differs from the window title, so a title taken from the information file
    // would fail the checks below.
    writeInfo("TsUninstall.png", "Tessarin Uninstaller Shown");
    openWizard();
    QString alertTitle;
    QImage alertIcon;
    // runModal blocks until the alert is answered, so the answer is queued first and runs inside
    // the alert's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Title and icon are copied out because the checks come after the alert has closed.
        alertTitle = box->windowTitle();
        alertIcon = box->iconPixmap().toImage();
        // Ends the modal loop. The return code expected below is the first button's, so this also
        // checks that "Yes" is the default.
        box->defaultButton()->click();
    });
    ui::QtAlert alert;
    EXPECT_EQ(alert.runModal({"Quit?", "", {"Yes", "No"}, platform::AlertStyle::Warning}),
              platform::kAlertFirstButtonReturn);
    EXPECT_EQ(alertTitle, m_window->windowTitle());
    EXPECT_EQ(alertTitle, "Orvane Tessarin 2019 for Mac Uninstaller");
    const QImage file = QPixmap(QString::fromStdString(m_iconPath)).toImage();
    ASSERT_FALSE(alertIcon.isNull());
    // The alert may show the icon at another size, so the file's picture is scaled to that size in
    // the same way. The null check comes first because scaling to an empty size gives a null
    // image, and two null images compare equal.
    EXPECT_EQ(alertIcon, file.scaled(alertIcon.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    ui::orderFrontStandardAboutPanelWithOptions(TsUninstallApplicationDelegate::aboutPanelOptions());
    ASSERT_NE(ui::standardAboutPanel(), nullptr);
    EXPECT_EQ(ui::standardAboutPanel()->windowTitle(), m_window->windowTitle());
    ui::standardAboutPanel()->close();
}

}  // namespace
}  // namespace wizardtest
