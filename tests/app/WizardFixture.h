// The wizard on the offscreen platform, in a bundle of its own under a temporary folder,
// with every side effect scripted: the authorization backend records and answers, the
// fixture is the wizard's uninstall service (the run returns the result it is given), the
// alerts answer as told and quitting is counted.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TsUninstall/FeedbackView.h"
#include "TsUninstall/TsUninstallApplicationDelegate.h"
#include "TsUninstall/TsUninstallService.h"
#include "TsUninstall/TsUninstallView.h"
#include "TsUninstall/UninstallPlan.h"
#include "platform/Alert.h"
#include "platform/Services.h"
#include "support/TestAuthorizationBackend.h"
#include "support/TestSupport.h"
#include "ui/Window.h"

namespace wizardtest {

class ScriptedAlert final : public platform::Alert {
public:
    std::deque<int> answers;  // empty: the first button
    std::vector<platform::AlertRequest> shown;
    int runModal(const platform::AlertRequest& request) override;
};

class WizardFixture : public ::testing::Test, public TsUninstallService {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the fixture installs while a test runs; a derived fixture may add to it.
    virtual platform::Services replacements();

    // The wizard's uninstall service: the product is running when told so, each run is
    // recorded and answers the next of the results given (1 when none is left), and each
    // release is recorded before the handle is freed.
    bool isRunningProduct(const std::string& productWord) override;
    int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* authorization, bool savePreferences,
                                              UninstallRecord* record) override;
    platform::OSStatus releaseAuthorization(platform::AuthorizationRef authorization) override;
    // The plan the run is shown against: m_plan.
    UninstallRecord planUninstall(bool savePreferences) override;

    // Loads and shows the wizard window, and waits until it is active.
    void openWizard();
    // The bundle's texts in the language in use.
    QString text(const char* key) const;

    void clickNext();
    void clickBack();
    // Opens the wizard and runs an uninstallation that succeeds, which leads to the
    // Feedback page; that page, or null (with a test failure) when it is not reached.
    FeedbackView* openFeedbackPage();
    void closeWindow();
    // A real key press through the window system, then one tick of the key poll.
    void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The same with the text the window system gives the key (Ctrl+M: a carriage return).
    void pressKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // The key press and release alone, to the active window; the key poll does not look.
    void deliverKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Lets zero-delay performs and other pending work run.
    static void settle();

    std::unique_ptr<testsupport::TempDir> m_temp;
    std::unique_ptr<testsupport::ScopedEnv> m_home;
    std::unique_ptr<testsupport::ScopedEnv> m_tmpdir;
    std::shared_ptr<testsupport::TestAuthorizationBackend> m_backend;
    ScriptedAlert m_alert;
    std::optional<platform::ScopedServices> m_services;  // from SetUp to TearDown
    std::unique_ptr<ui::WindowController> m_controller;
    std::unique_ptr<TsUninstallApplicationDelegate> m_delegate;  // only its key poll is used
    ui::Window* m_window = nullptr;
    TsUninstallView* m_view = nullptr;

    // Scripted run: results in order; what each run and each release saw.
    bool m_productRunning = false;
    std::deque<int32_t> m_results;
    // What each run puts in the wizard's record, in order (an empty record when none is left).
    std::deque<UninstallRecord> m_records;
    UninstallRecord m_plan;
    struct Run {
        platform::AuthorizationRef handle;
        bool keep;
    };
    std::vector<Run> m_runs;
    // Runs ('r') and releases ('f') in the order they happened, with their handles.
    std::vector<std::pair<char, platform::AuthorizationRef>> m_handleLog;
    std::vector<bool> m_continueEnabledAtRelease;
    int m_terminations = 0;
    // Command lines given to the shell; none of them runs.
    std::vector<std::string> m_commands;
};

}  // namespace wizardtest
