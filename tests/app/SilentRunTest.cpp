// With -silent and -exitstatus, on a machine that has a display, the run opens no window:
// each refusal's alert becomes a log line and the exit status tells the outcome. Without
// -exitstatus the same refusal still reaches the alert port, as it always has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "TsUninstall/UninstallPlan.h"
#include "WizardFixture.h"
#include "support/CommandLine.h"
#include "support/FakeProcRoot.h"

namespace {

// Counts every window that is shown, however briefly.
class ShownWindows final : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    std::vector<QString> names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow()) {
                names.push_back(widget->metaObject()->className() + QStringLiteral(" ") +
                                widget->objectName());
            }
        }
        return false;
    }
};

struct SilentRow {
    const char* name;
    std::vector<std::string> arguments;
    bool productRunning;  // else the bundle has no path list
    const char* alertKey;
    bool toTheLog;
    int exitStatus;
};

class SilentRunTest : public wizardtest::WizardFixture {};

TEST_F(SilentRunTest, RefusalsOpenNoWindowAndGoToTheLog) {
    const SilentRow rows[] = {
        {"product running", {"-silent", "-exitstatus"}, true, "IDS_TSINST_MGS", true, kExitProductRunning},
        {"path list unusable",
         {"-silent", "-exitstatus"},
         false,
         "IDS_CRPTFL_MSG",
         true,
         kExitPathListUnusable},
        {"without -exitstatus", {"-silent"}, true, "IDS_TSINST_MGS", false, 0},
    };
    for (const SilentRow& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::CommandLine argv(row.arguments);
        argv.install();

        m_alert.shown.clear();
        const int terminations = m_terminations;
        std::vector<std::string> log;
        platform::ScopedServices sink{
            {.logSink = [&log](const std::string& message) { log.push_back(message); }}};
        testsupport::FakeProcRoot proc;
        if (row.productRunning) {
            // In the product folder, which holds the uninstaller's bundle.
            proc.add("100", *m_temp / "Tessarin 2019.app/Contents/MacOS/Tessarin");
        }
        ShownWindows shown;
        TsUninstallApplicationDelegate delegate;
        delegate.uninstallProductWithoutUI();
        settle();

        EXPECT_EQ(delegate.exitStatus(), row.exitStatus);
        EXPECT_EQ(m_terminations, terminations + 1) << "the run ends the application";
        EXPECT_TRUE(m_runs.empty()) << "the wizard's service is not used";
        const std::string alertLine = "Alert: " + text(row.alertKey).toStdString();
        bool logged = false;
        for (const std::string& line : log) {
            logged = logged || line.starts_with(alertLine);
        }
        if (row.toTheLog) {
            EXPECT_TRUE(shown.names.empty()) << shown.names.front().toStdString();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
            }
            EXPECT_TRUE(m_alert.shown.empty()) << "an alert was put up";
            EXPECT_TRUE(logged) << "no log line " << alertLine;
        } else {
            ASSERT_EQ(m_alert.shown.size(), 1U);
            EXPECT_EQ(m_alert.shown[0].messageText, text(row.alertKey).toStdString());
            EXPECT_FALSE(logged);
        }
    }
}

}  // namespace
