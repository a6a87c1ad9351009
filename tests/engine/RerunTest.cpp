// A run after an interrupted one finishes the job: the product bundle, which a run removes
// first, may be gone already; its identifier then comes from the record the first run
// kept beside the uninstaller. Where nothing of the product is left at all, the machine is
// clean, not the uninstaller damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "EngineFixture.h"
#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/UninstallPlan.h"
#include "TsUninstall/UninstallPlanner.h"
#include "platform/AuthorizationBackend.h"
#include "platform/Services.h"

namespace {

namespace fs = std::filesystem;
using Command = testsupport::TestAuthorizationBackend::Command;
using enginetest::plistDocument;
using enginetest::stringEntry;

class RerunTest : public enginetest::JobTest {
protected:
    RerunTest() {
        m_folder.setProductVersion("19.4.2");
        testsupport::writeFile(m_folder.productBundle() + "/Contents/Info.plist",
                               plistDocument(stringEntry("CFBundleVersion", "19.4.2") +
                                             stringEntry("CFBundleIdentifier", "com.orvane.tessarin2019")));
        platform::AuthorizationItem right{platform::kAuthorizationRightAdmin, 0, nullptr, 0};
        platform::AuthorizationRights rights{1, &right};
        EXPECT_EQ(platform::AuthorizationCreate(&rights, nullptr, 19, &m_handle),
                  platform::errAuthorizationSuccess);
    }
    ~RerunTest() override { platform::AuthorizationFree(m_handle, platform::kAuthorizationFlagDefaults); }

    std::string defaultsFile() const {
        return m_folder.home() + "/Library/Preferences/com.orvane.tessarin2019.plist";
    }
    std::string listedFile() const { return m_folder.temp() + "/Library/Preferences/a.plist"; }

    // rm removes what it is given inside the test's folder, unless `onlyTheBundle`: then
    // every other removal fails, as in a run that was stopped after its first path.
    void standInRemovesOnly(bool onlyTheBundle) {
        m_backend->exitStatusFor = [this, onlyTheBundle](const Command& command) {
            const std::string target = command.absoluteArguments().back();
            if (command.tool != "/bin/rm" || !target.starts_with(m_folder.temp() + "/")) {
                return 0;
            }
            if (onlyTheBundle && target != m_folder.productBundle()) {
                return 1;
            }
            fs::remove_all(target);
            return 0;
        };
    }

    PlanItem defaultsItem(const UninstallRecord& record) const {
        const auto found = std::find_if(record.items.begin(), record.items.end(), [](const PlanItem& item) {
            return item.kind == PlanItemKind::Defaults;
        });
        return found != record.items.end() ? *found : PlanItem{};
    }

    platform::AuthorizationRef m_handle = nullptr;
    platform::ScopedServices m_shell{{.shellRunner = [](const std::string&) { return 0; },
                                      .programRunner = [](const std::vector<std::string>&) { return 0; }}};
};

TEST_F(RerunTest, ARunAfterAnInterruptionFinishesTheJob) {
    testsupport::writeFile(listedFile(), "listed");
    standInRemovesOnly(true);
    {
        TsUninstallImp first;
        EXPECT_EQ(first.UninstallTessarinApp(false, &m_handle), kUninstallDone);
    }
    ASSERT_FALSE(fs::exists(m_folder.productBundle()));
    ASSERT_TRUE(fs::exists(listedFile()));
    testsupport::writeFile(defaultsFile(), plistDocument(""));  // the product ran once more meanwhile

    standInRemovesOnly(false);
    testsupport::LogCapture log;
    UninstallRecord record;
    TsUninstallImp again;
    again.setRecord(&record);
    EXPECT_TRUE(log.contains("The product bundle " + m_folder.productBundle() +
                             " is gone already (an earlier run removed it): it counts as removed"));
    EXPECT_EQ(again.bundleVersion(), std::optional<std::string>("19.4.2")) << "from the record";
    EXPECT_EQ(again.UninstallTessarinApp(false, &m_handle), kUninstallDone);
    EXPECT_FALSE(fs::exists(listedFile()));
    EXPECT_FALSE(fs::exists(defaultsFile())) << "the domain is named by the record";
    EXPECT_EQ(defaultsItem(record).item, "com.orvane.tessarin2019");
    record.resultCode = kUninstallDone;
    EXPECT_EQ(exitStatusFor(record), kExitSucceeded);
}

// A record that another user could have written is not believed: the identifier is
// unknown, and says so, rather than taken from somebody else's words.
TEST_F(RerunTest, ARecordOthersMayWriteIsNotBelieved) {
    testsupport::writeFile(listedFile(), "listed");
    standInRemovesOnly(true);
    {
        TsUninstallImp first;
        EXPECT_EQ(first.UninstallTessarinApp(false, &m_handle), kUninstallDone);
    }
    const std::string recordFile = m_folder.productDirectory() + "/.TsUninstallProduct.plist";
    ASSERT_TRUE(fs::exists(recordFile));
    fs::permissions(recordFile, fs::perms(0666));
    UninstallRecord record;
    TsUninstallImp again;
    again.setRecord(&record);
    EXPECT_EQ(again.UninstallTessarinApp(false, &m_handle), kUninstallDone);
    EXPECT_EQ(defaultsItem(record).item, "");
    EXPECT_EQ(defaultsItem(record).decision.action, PlanAction::Keep);
    EXPECT_EQ(defaultsItem(record).decision.reason, "no usable bundle identifier");
}

TEST_F(RerunTest, AMachineTheProductHasLeftIsNotADamagedUninstaller) {
    fs::remove_all(m_folder.productBundle());
    // The folder kept unless empty also holds another product's files: not the product's.
    testsupport::writeFile(m_folder.temp() + "/Library/Application Support/Orvane/Other/settings", "other");
    testsupport::LogCapture log;
    UninstallRecord record;
    TsUninstallImp job;
    job.setRecord(&record);
    EXPECT_TRUE(job.notInstalled());
    EXPECT_TRUE(log.contains("Can't find the product bundle path: " + m_folder.productBundle()));
    EXPECT_TRUE(log.contains("Can't get the tessBundle directory"));
    EXPECT_EQ(job.UninstallTessarinApp(false, &m_handle), kUninstallPathListUnusable);
    EXPECT_EQ(m_alert.shown.size(), 1u) << "the alert stays";
    EXPECT_TRUE(m_backend->commands.empty());
    EXPECT_TRUE(record.notInstalled);
    EXPECT_EQ(exitStatusFor(record), kExitSucceeded);

    // The plan says the same.
    TsUninstallImp planner;
    const UninstallRecord plan = UninstallPlanner(planner).plan();
    EXPECT_TRUE(plan.notInstalled);
    EXPECT_EQ(exitStatusFor(plan), kExitSucceeded);

    // One listed file is enough to be installed still.
    testsupport::writeFile(listedFile(), "left");
    TsUninstallImp leftover;
    EXPECT_FALSE(leftover.notInstalled());
}

}  // namespace
