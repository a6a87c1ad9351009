// While the uninstallation runs: Continue and Back are disabled, and each wait for a
// privileged command moves a determinate bar and the line "n of N: the item" under it,
// from the items the run has noted against its plan.
#include "TsUninstall/UninstallView.h"
#include "WizardFixture.h"
#include "platform/WaitHook.h"

namespace wizardtest {
namespace {

class RunProgressTest : public WizardFixture {
protected:
    struct Sample {
        int value;
        int maximum;
        std::string line;
        bool nextEnabled;
        bool backEnabled;
    };

    // The run notes the plan's items one by one and waits for a command after each.
    int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* /*authorization*/,
                                              bool /*savePreferences*/, UninstallRecord* record) override {
        auto* page = static_cast<UninstallView*>(m_view->m_viewControllers[2].get());
        for (const PlanItem& item : m_plan.items) {
            record->items.push_back(item);
            record->items.back().succeeded = true;
            platform::runWaitHook();
            m_samples.push_back(
                {page->m_ProgressBar->value(), page->m_ProgressBar->maximum(),
                 page->m_ProgressDetail->isHidden() ? "" : page->m_ProgressDetail->text().toStdString(),
                 m_view->m_nextButton->isEnabled(), m_view->m_backButton->isEnabled()});
        }
        return 1;
    }

    std::vector<Sample> m_samples;
};

TEST_F(RunProgressTest, TheBarCountsTheItemsAndTheButtonsWait) {
    for (const char* item :
         {"/Applications/Tessarin 2019/Tessarin 2019.app", "/Library/Caches/a", "/Library/Caches/b"}) {
        m_plan.items.push_back({PlanItemKind::Path, item, {PlanAction::Remove, "listed"}, {}, {}, {}});
    }
    openWizard();
    clickNext();
    clickNext();

    const std::string of = text("IDS_UNINS_COUNT").toStdString();
    ASSERT_EQ(of, "%@ of %@: %@");
    ASSERT_EQ(m_samples.size(), 3u);
    const std::vector<std::string> lines = {"2 of 3: /Library/Caches/a", "3 of 3: /Library/Caches/b",
                                            "3 of 3: /Library/Caches/b"};
    for (size_t i = 0; i < m_samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_samples[i].value, static_cast<int>(i + 1));
        EXPECT_EQ(m_samples[i].maximum, 3);
        EXPECT_EQ(m_samples[i].line, lines[i]);
        EXPECT_FALSE(m_samples[i].nextEnabled);
        EXPECT_FALSE(m_samples[i].backEnabled);
    }
    EXPECT_EQ(m_view->m_currentView, 3);
    EXPECT_TRUE(m_view->m_nextButton->isEnabled());
    EXPECT_FALSE(m_view->m_backButton->isEnabled());
}

}  // namespace
}  // namespace wizardtest
