// The dry run's plan against what a real run did, item by item, on one layout holding
// every kind of item; the exit status for each outcome; the report's JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "TsUninstall/ExitStatus.h"
#include "TsUninstall/PlanNames.h"
#include "TsUninstall/TsResultCode.h"
#include "TsUninstall/TsUninstallImp.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallPlan.h"
#include "TsUninstall/UninstallPlanner.h"
#include "TsUninstall/UninstallReport.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/SecureString.h"
#include "platform/Services.h"
#include "support/FakeProcRoot.h"
#include "support/JsonReader.h"

namespace {

namespace fs = std::filesystem;
using enginetest::arrayEntry;
using enginetest::plistDocument;
using enginetest::stringEntry;

// One row of the table that the plan's path items are held against, in order. The reason is
// compared as exact text, so a reworded reason in the planner has to be changed here too.
struct Expected {
    std::string item;  // relative to the temporary folder, or as listed
    PlanAction action;
    std::string reason;
};

// Adds to JobTest a layout with its path list and runners that answer 0 in place of the shell and
// of programs started directly. The tools that go through the authorization backend do act on the
// files, so a test can check the disk after a run.
class PlanTest : public enginetest::JobTest {
protected:
    PlanTest() { m_backend->runTools = true; }  // rm and chmod act on the layout, unprivileged

    // Every kind of item, made afresh.
    void layOut() const {
        // Can be called a second time only after a real run: create_directory_symlink throws if
        // the link is still there, and it is the run that takes it away. A test that loops over
        // runs and dry runs therefore has to put the real run first.
        const std::string t = m_folder.temp();
        testsupport::writeFile(m_folder.productBundle() + "/Contents/Info.plist",
                               plistDocument(stringEntry("CFBundleVersion", "19.4.2") +
                                             stringEntry("CFBundleIdentifier", "com.orvane.tessarin2019")));
        testsupport::writeFile(m_folder.home() + "/Library/Preferences/com.orvane.tessarin2019.plist",
                               plistDocument(""));
        testsupport::writeFile(t + "/Library/file.txt", "listed");
        // Both files of Emptied are on the list, so the folder is empty by the time its own turn
        // comes. Kept holds a file that is not listed and so has to stay.
        testsupport::writeFile(t + "/Library/Emptied/one.txt", "listed");
        testsupport::writeFile(t + "/Library/Emptied/two.txt", "listed");
        testsupport::writeFile(t + "/Library/Kept/other.txt", "not listed");
        testsupport::writeFile(t + "/Library/Folder/inner.txt", "inside a listed folder");
        testsupport::writeFile(m_folder.home() + "/Library/Personal/p.txt", "personal");
        // Named by no list, so no item may appear for it.
        testsupport::makeDirectories(t + "/Library/Never");
        // A link to a listed folder, listed after it: the run finds it dangling.
        std::filesystem::create_directory_symlink(t + "/Library/Folder", t + "/Library/FolderLink");
        // The order of the entries is the order the tests expect: FILES, then REMOVE, then
        // REMOVE_IF_EMPTY. "missing.txt" is listed without being created, "relative/thing" is no
        // absolute path, and the home folder itself stands under REMOVE to be refused.
        m_folder.writePathList(plistDocument(
            stringEntry("TESS_BUNDLE_DIR", m_folder.productBundle()) + "<key>REMOVE_LIST</key><dict>\n" +
            arrayEntry("FILES",
                       {m_folder.productBundle(), t + "/Library/file.txt", t + "/Library/missing.txt",
                        t + "/Library/Emptied/one.txt", t + "/Library/Emptied/two.txt",
                        m_folder.home() + "/Library/Personal/p.txt", "relative/thing"}) +
            "<key>DIRECTORIES</key><dict>\n" +
            arrayEntry("REMOVE", {t + "/Library/Folder", t + "/Library/FolderLink", m_folder.home()}) +
            arrayEntry("REMOVE_IF_EMPTY", {t + "/Library/Emptied", t + "/Library/Kept"}) +
            "</dict></dict>\n" + arrayEntry("RECEIPT_LIST", {"com.orvane.tessarin2019.app"})));
    }

    // Picks out the path items and keeps their order. Defaults, receipts and the product folder's
    // own removal are items of other kinds and would shift the positions in the table.
    std::vector<PlanItem> paths(const UninstallRecord& record) const {
        std::vector<PlanItem> out;
        for (const PlanItem& item : record.items) {
            if (item.kind == PlanItemKind::Path) {
                out.push_back(item);
            }
        }
        return out;
    }

    // Cuts the temporary folder off, so that the table can hold fixed names:
    // "<temp>/Library/file.txt" becomes "Library/file.txt". The slash belongs to the prefix, so a
    // sibling whose name merely begins alike is left whole, as is "relative/thing".
    std::string rel(const std::string& path) const {
        const std::string t = m_folder.temp() + "/";
        return path.starts_with(t) ? path.substr(t.size()) : path;
    }

    // Set up after the base class's services and naming the two runners alone; the tests go on
    // using the base's authorization backend.
    platform::ScopedServices m_shell{{.shellRunner = [](const std::string&) { return 0; },
                                      .programRunner = [](const std::vector<std::string>&) { return 0; }}};
};

// Three comparisons for each option: the plan against the run's record, the plan against a fixed
// table, and the record against the disk. The first alone would pass if the planner and the run
// shared the same mistake.
TEST_F(PlanTest, ThePlanIsWhatTheRunDoesItemByItem) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "-savepreferences" : "without options");
        layOut();
        // The plan is made before the run changes the layout, and by a job of its own that is gone
        // when the run begins, so the run cannot profit from anything the planner worked out.
        UninstallRecord plan;
        {
            TsUninstallImp job;
            job.setSaveUserPreferences(keep);
            plan = UninstallPlanner(job).plan();
        }
        // A plan has no result, and the empty code is what tells it from the record of a run.
        EXPECT_FALSE(plan.resultCode);
        // Declared before the job that is given its address, so the record outlives it.
        UninstallRecord run;
        TsUninstallImp job;
        job.setRecord(&run);
        platform::AuthorizationRef handle = nullptr;
        ASSERT_EQ(TsUninstallUtility::getAuthorizationRefWithUserName(std::nullopt, std::nullopt, &handle),
                  0);
        EXPECT_EQ(job.UninstallTessarinApp(keep, &handle), kUninstallDone);
        platform::AuthorizationFree(handle, platform::kAuthorizationFlagDefaults);

        // ASSERT, because the loop below uses one index for both lists.
        ASSERT_EQ(plan.items.size(), run.items.size());
        for (size_t i = 0; i < plan.items.size(); ++i) {
            SCOPED_TRACE(run.items[i].item);
            EXPECT_EQ(plan.items[i].kind, run.items[i].kind);
            EXPECT_EQ(plan.items[i].item, run.items[i].item);
            EXPECT_EQ(plan.items[i].decision.action, run.items[i].decision.action);
            EXPECT_EQ(plan.items[i].decision.reason, run.items[i].decision.reason);
        }

        // The home lies directly in the temporary folder, so this is "home", the form in which
        // rel() will give the planned items.
        const std::string home = rel(m_folder.home());
        // Twelve rows: seven from FILES, three from REMOVE and two from REMOVE_IF_EMPTY. An absent
        // item counts as Remove with the reason "not there", not as a refusal. FolderLink gets the
        // same reason although it exists when the plan is made, because the folder it leads to is
        // listed before it and will be gone by then.
        const std::vector<Expected> expected{
            {"Applications/Tessarin 2019/Tessarin 2019.app", PlanAction::Remove, "listed folder"},
            {"Library/file.txt", PlanAction::Remove, "listed"},
            {"Library/missing.txt", PlanAction::Remove, "not there"},
            {"Library/Emptied/one.txt", PlanAction::Remove, "listed"},
            {"Library/Emptied/two.txt", PlanAction::Remove, "listed"},
            keep ? Expected{home + "/Library/Personal/p.txt", PlanAction::Keep,
                            "under the home folder, kept with -savepreferences"}
                 : Expected{home + "/Library/Personal/p.txt", PlanAction::Remove, "listed"},
            {"relative/thing", PlanAction::Refuse, "not an absolute path"},
            {"Library/Folder", PlanAction::Remove, "listed folder"},
            {"Library/FolderLink", PlanAction::Remove, "not there"},
            keep ? Expected{home, PlanAction::Keep, "under the home folder, kept with -savepreferences"}
                 : Expected{home, PlanAction::Refuse, "a home folder"},
            // Empty once its two listed files are gone: the plan sees that before they go.
            {"Library/Emptied", PlanAction::Remove, "empty folder"},
            {"Library/Kept", PlanAction::Keep, "not empty"},
        };
        const std::vector<PlanItem> planned = paths(plan);
        ASSERT_EQ(planned.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rel(planned[i].item), expected[i].item);
            EXPECT_EQ(planned[i].decision.action, expected[i].action) << expected[i].item;
            EXPECT_EQ(planned[i].decision.reason, expected[i].reason) << expected[i].item;
        }
        // What the run did, checked afterwards: everything that was to go is gone.
        for (const PlanItem& item : paths(run)) {
            // stillThere may be empty, and comparing with true treats empty like false. It must be
            // true just when the item was kept or refused and exists now: "relative/thing" is
            // refused but was never created, so it must not be reported as still there.
            EXPECT_EQ(item.stillThere == true,
                      item.decision.action != PlanAction::Remove && fs::exists(fs::symlink_status(item.item)))
                << item.item;
            if (item.decision.action == PlanAction::Remove) {
                // symlink_status looks at the link itself. FolderLink dangles once its folder is
                // gone, and a plain exists() would follow it, find nothing and miss a link that
                // was left behind.
                EXPECT_FALSE(fs::exists(fs::symlink_status(item.item))) << item.item;
            }
        }
        // The positions are part of the check: the defaults come first and the product folder's
        // own removal last, with the paths in between.
        EXPECT_EQ(run.items.front().kind, PlanItemKind::Defaults);
        EXPECT_EQ(run.items.front().decision.action, PlanAction::Remove);
        EXPECT_EQ(run.items.front().stillThere, false);
        EXPECT_EQ(run.items.back().kind, PlanItemKind::SelfRemoval);
        EXPECT_EQ(run.items.back().decision.action, PlanAction::Remove);
        // The receipt tool is not on this machine: the receipt stayed, and the status says so.
        EXPECT_EQ(exitStatusFor(run), kExitItemsStayed);
    }
}

// Gives the keys as a set, so that one comparison finds both a missing key and an additional one,
// whatever order the report writes them in.
std::set<std::string> keysOf(const testsupport::JsonValue& value) {
    std::set<std::string> keys;
    for (const auto& [key, member] : value.object()) {
        keys.insert(key);
    }
    return keys;
}

// The report of a run by an administrator with a password, and of a dry run, read back by
// a strict JSON reader and checked key by key against the documented layout.
TEST_F(PlanTest, TheReportReadsBackInTheDocumentedLayout) {
    // Made of letters, digits and hyphens, none of which JSON escapes, so a plain text search
    // would find it anywhere in the report.
    const std::string password = "pw-Report-Secret-4711";
    // The real run comes first, since layOut() cannot be repeated until the link it makes has been
    // removed.
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "-dryrun" : "a run");
        layOut();
        UninstallRecord record;
        if (dryRun) {
            record = TsUninstallUtility::planUninstall(false);
        } else {
            // The call fills in the items, and its return value is stored as the result code here.
            // The dry run's record keeps that code empty, which is what makes the report say
            // "planned".
            record.resultCode = TsUninstallUtility::uninstallProductWithUserName(
                "admin", platform::SecureString(password), false, &record);
        }
        // Stops here if nothing was recorded, because front() and back() of the items are used
        // further down.
        ASSERT_FALSE(record.items.empty());
        // What the report tells beyond the record. The missing uninstaller version has to come out
        // as null, and `silent` is the opposite of `dryRun` so that the two passes see both values
        // of each.
        ReportRun run{.started = std::chrono::system_clock::now(),
                      .ended = std::chrono::system_clock::now(),
                      .user = "admin",
                      .productVersion = "19.4.2",
                      .uninstallerVersion = std::nullopt,
                      .silent = !dryRun,
                      .savePreferences = false,
                      .dryRun = dryRun,
                      .exitStatus = true,
                      .passwordFromStandardInput = true,
                      .userName = "admin"};
        const std::string text = uninstallReportJson(record, run);
        // Searches the raw text before it is parsed, so the password is found under whatever key
        // it might have been written.
        EXPECT_EQ(text.find(password), std::string::npos) << "the password is in the report";
        testsupport::JsonValue report;
        // A parse error is turned into a failure that shows the whole text, which the exception
        // alone would not.
        try {
            report = testsupport::parseJson(text);
        } catch (const std::exception& error) {
            FAIL() << error.what() << "\n" << text;
        }
        try {
            EXPECT_EQ(keysOf(report),
                      (std::set<std::string>{"schema", "product", "uninstaller", "user", "started", "ended",
                                             "finalizer", "options", "result", "exitStatus", "items",
                                             "skippedUsers"}));
            // The key is there with the value null, as the comparison of keys above already
            // demands; a report that leaves it out would fail there.
            EXPECT_TRUE(report["skippedUsers"].isNull()) << "no run for every user";
            EXPECT_EQ(report["schema"].number(), 1);
            EXPECT_EQ(report["product"]["name"].string(), TsUninstallUtility::getProductInstallName());
            EXPECT_EQ(report["product"]["version"].string(), "19.4.2");
            EXPECT_TRUE(report["uninstaller"]["version"].isNull());
            EXPECT_EQ(report["user"].string(), "admin");
            // regex_match has to cover the whole string, so fractions of a second or an offset
            // such as "+00:00" in place of the "Z" fail.
            const std::regex utc("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
            EXPECT_TRUE(std::regex_match(report["started"].string(), utc)) << report["started"].string();
            EXPECT_TRUE(std::regex_match(report["ended"].string(), utc)) << report["ended"].string();

            const testsupport::JsonValue& options = report["options"];
            EXPECT_EQ(keysOf(options),
                      (std::set<std::string>{"silent", "savePreferences", "dryRun", "exitStatus",
                                             "passwordStdin", "userName", "allUsers"}));
            EXPECT_FALSE(options["allUsers"].boolean());
            EXPECT_EQ(options["silent"].boolean(), !dryRun);
            EXPECT_FALSE(options["savePreferences"].boolean());
            EXPECT_EQ(options["dryRun"].boolean(), dryRun);
            EXPECT_TRUE(options["exitStatus"].boolean());
            EXPECT_TRUE(options["passwordStdin"].boolean());
            EXPECT_EQ(options["userName"].string(), "admin");

            const testsupport::JsonValue& result = report["result"];
            EXPECT_EQ(keysOf(result), (std::set<std::string>{"code", "name"}));
            // A dry run has no code to report, so the name alone tells what it was. A run gives
            // both.
            if (dryRun) {
                EXPECT_TRUE(result["code"].isNull());
                EXPECT_EQ(result["name"].string(), "planned");
            } else {
                EXPECT_EQ(result["code"].number(), kUninstallDone);
                EXPECT_EQ(result["name"].string(), "done");
            }
            // The list names the home, which is refused: an item that was to go stays, which
            // the plan knows as well as the run (that also leaves the receipt behind, as the
            // receipt tool is not on this machine).
            EXPECT_EQ(report["exitStatus"].number(), kExitItemsStayed);

            const testsupport::JsonArray& items = report["items"].array();
            // ASSERT, because each report item is compared with the record's item at the same
            // index.
            ASSERT_EQ(items.size(), record.items.size());
            const std::set<std::string> kinds{"defaults", "dock", "path", "receipt", "self"};
            // The two sets differ because a dry run may say what is planned but never that
            // something is gone or has failed.
            const std::set<std::string> outcomes = dryRun
                                                       ? std::set<std::string>{"planned", "kept", "refused"}
                                                       : std::set<std::string>{"kept",
                                                                               "refused",
                                                                               "gone",
                                                                               "still there",
                                                                               "failed",
                                                                               "done",
                                                                               "handed to the finalizer"};
            // A multiset, because the check after the loop asks how often an outcome came up, not
            // just whether it did.
            std::multiset<std::string> seen;
            for (size_t i = 0; i < items.size(); ++i) {
                const testsupport::JsonValue& item = items[i];
                const PlanItem& expected = record.items[i];
                SCOPED_TRACE(expected.item);
                // Each item carries all eight keys, with null where a value does not apply, so a
                // reader of the report need not test for their presence.
                EXPECT_EQ(keysOf(item),
                          (std::set<std::string>{"kind", "item", "action", "reason", "succeeded",
                                                 "stillThere", "outcome", "user"}));
                // The running user's defaults and Dock name the account; paths not listed with
                // "~", receipts and the product folder are the machine's.
                const bool personal =
                    expected.kind == PlanItemKind::Defaults || expected.kind == PlanItemKind::DockTile;
                if (personal) {
                    EXPECT_EQ(item["user"].string(), platform::FileManager::userName());
                } else {
                    EXPECT_TRUE(item["user"].isNull());
                }
                // The literal names are checked besides planItemKindName(): comparing with that
                // function alone would not notice if a documented name were changed in it.
                EXPECT_TRUE(kinds.contains(item["kind"].string())) << item["kind"].string();
                EXPECT_EQ(item["kind"].string(), planItemKindName(expected.kind));
                EXPECT_EQ(item["item"].string(), expected.item);
                EXPECT_EQ(item["action"].string(), planActionName(expected.decision.action));
                EXPECT_EQ(item["reason"].string(), expected.decision.reason);
                EXPECT_TRUE(outcomes.contains(item["outcome"].string())) << item["outcome"].string();
                seen.insert(item["outcome"].string());
                // Success is stated only where a removal was tried. For a dry run, and for a kept
                // or refused item, it is null and not false, which would read as a failure.
                if (dryRun || expected.decision.action != PlanAction::Remove) {
                    EXPECT_TRUE(item["succeeded"].isNull());
                } else {
                    // Relies on the run having set `succeeded` for each item it was to remove; the
                    // optional is dereferenced without a test.
                    EXPECT_EQ(item["succeeded"].boolean(), *expected.succeeded);
                }
                // Compares the report with the disk as it is now, so a path that the run called
                // removed but left in place is noticed. A dry run removes nothing, so its items
                // must leave the value null.
                if (expected.kind == PlanItemKind::Path && !dryRun) {
                    const bool there = fs::exists(fs::symlink_status(expected.item));
                    EXPECT_EQ(item["stillThere"].boolean(), there);
                    if (expected.decision.action == PlanAction::Remove) {
                        EXPECT_EQ(item["outcome"].string(), "gone");
                    }
                } else if (dryRun) {
                    EXPECT_TRUE(item["stillThere"].isNull());
                }
            }
            EXPECT_EQ(items.front()["kind"].string(), "defaults");
            EXPECT_EQ(items.back()["kind"].string(), "self");
            // The product folder is not "gone" when the report is written: its removal is left to
            // the finalizer, and the program runner in this test merely answers 0.
            EXPECT_EQ(items.back()["outcome"].string(), dryRun ? "planned" : "handed to the finalizer");
            // Guards against a report in which each item passes but the interesting outcomes never
            // occur. The layout has several files to remove and two refused items, the relative
            // path and the home folder.
            EXPECT_GT(seen.count(dryRun ? "planned" : "gone"), 1U);
            EXPECT_GT(seen.count("refused"), 0U);
        } catch (const std::exception& error) {
            FAIL() << "the report lacks what the layout says: " << error.what() << "\n" << text;
        }
    }
}

}  // namespace

namespace {

// One silent run per outcome, the product's path list naming nothing that exists unless
// the row lays it out; the tools answer as the row says. Beside each run, the dry run of
// the same layout: it predicts the run's status wherever a plan can know it (not the
// rights, nor how a tool or the finalizer will end).
struct StatusRow {
    // Names the row in a failure's trace and has no influence on the run.
    const char* outcome;
    // Puts a process that runs from the product bundle into the fake process list.
    bool running;
    // Writes plain text in place of the path list's property list.
    bool unusableList;
    // What the authorization backend answers when the rights are asked for.
    platform::OSStatus grantStatus;
    int finalizerStatus;  // the exit status of the finalizer's start
    // The exit status of pkgutil, given to the backend as it is, unlike the finalizer's, which is
    // shifted into a wait status.
    int receiptStatus;
    bool leaveAFile;    // a listed file that rm leaves behind, answering 0
    bool refusedItem;   // the list also names a folder that leads into /etc
    bool elsewhere;     // the uninstaller is a copy outside its product folder
    bool listsProduct;  // the list names the product folder itself
    int expected;
    // When false, the dry run is expected to predict success, since nothing in the layout hints at
    // what will go wrong.
    bool planKnows;
};

class ExitStatusTest : public enginetest::JobTest {
protected:
    // Read by the runner at each call, so a row changes the answer by assigning here, without
    // setting up new services.
    int m_finalizerStatus = 0;
    // The runner answers with a wait status, which holds the exit code in its second byte: an exit
    // status of 1 becomes 256, and 0 stays 0.
    platform::ScopedServices m_shell{
        {.programRunner = [this](const std::vector<std::string>&) { return m_finalizerStatus << 8; }}};
};

TEST_F(ExitStatusTest, EachOutcomeHasItsStatusAndTheDryRunPredictsIt) {
    constexpr auto ok = platform::errAuthorizationSuccess;
    // The first row is the plain success, and each later row changes one condition of it, so the
    // status it expects can be put down to that condition. Naming the product folder in the list
    // still counts as success.
    const StatusRow rows[] = {
        {"succeeded", false, false, ok, 0, 0, false, false, false, false, kExitSucceeded, true},
        {"product running", true, false, ok, 0, 0, false, false, false, false, kExitProductRunning, true},
        {"no rights", false, false, platform::errAuthorizationDenied, 0, 0, false, false, false, false,
         kExitNoAuthorization, false},
        {"list unusable", false, true, ok, 0, 0, false, false, false, false, kExitPathListUnusable, true},
        {"the finalizer does not start", false, false, ok, 1, 0, false, false, false, false,
         kExitSelfRemovalFailed, false},
        {"a copy outside its product folder", false, false, ok, 0, 0, false, false, true, false,
         kExitSelfRemovalFailed, true},
        {"a refused item", false, false, ok, 0, 0, false, true, false, false, kExitItemsStayed, true},
        {"the list names the product folder", false, false, ok, 0, 0, false, false, false, true,
         kExitSucceeded, true},
        {"a receipt stayed", false, false, ok, 0, 1, false, false, false, false, kExitItemsStayed, false},
        {"a file stayed", false, false, ok, 0, 0, true, false, false, false, kExitItemsStayed, false},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(row.outcome);
        // Hides the base fixture's m_folder for the files of this pass, while HOME still lies in
        // the fixture's folder.
        enginetest::ProductFolder folder;  // laid out afresh: a row may remove the product folder
        const std::string library = folder.temp() + "/Library";
        const std::string file = library + "/Preferences/a.plist";
        folder.setProductVersion("19.4.2");
        // In the other rows the file is listed but absent, which does not count against the run.
        if (row.leaveAFile) {
            testsupport::writeFile(file, "stays");
        }
        // The bundle and one file, the part of the list that all rows with a usable list share.
        std::vector<std::string> files{folder.productBundle(), file};
        // By its spelling the path lies in the test's own folder. Only following the link shows
        // that it leads into /etc, which is why it must be refused.
        if (row.refusedItem) {
            std::filesystem::create_directories(library);
            std::filesystem::create_directory_symlink("/etc", library + "/etc-link");
            files.push_back(library + "/etc-link/passwd");
        }
        if (row.listsProduct) {
            files.push_back(folder.productDirectory());
        }
        // Neither the REMOVE folder nor the REMOVE_IF_EMPTY one is created, so the success rows
        // also show that absent folders are no obstacle.
        folder.writePathList(
            row.unusableList
                ? "not a property list"
                : plistDocument(stringEntry("TESS_BUNDLE_DIR", folder.productBundle()) +
                                "<key>REMOVE_LIST</key><dict>\n" + arrayEntry("FILES", files) +
                                "<key>DIRECTORIES</key><dict>\n" +
                                arrayEntry("REMOVE", {library + "/Caches/x"}) +
                                arrayEntry("REMOVE_IF_EMPTY", {library + "/Orvane/"}) + "</dict></dict>\n" +
                                arrayEntry("RECEIPT_LIST", {"com.orvane.tessarin2019.app"})));
        // Declared outside the `if` so that the other main bundle stays in force for both the plan
        // and the run, and is given up before `folder` is destroyed.
        std::optional<platform::ScopedServices> copy;
        if (row.elsewhere) {
            const std::string bundle = folder.temp() + "/Downloads/Tessarin 2019 Uninstaller.app";
            // With the target folder already there, the recursive copy puts the bundle's contents
            // straight into it.
            std::filesystem::create_directories(bundle);
            std::filesystem::copy(folder.uninstallerBundle(), bundle,
                                  std::filesystem::copy_options::recursive);
            copy.emplace(platform::Services{.mainBundle = std::make_shared<platform::Bundle>(bundle)});
        }
        m_backend->grantStatus = row.grantStatus;
        m_finalizerStatus = row.finalizerStatus;
        // Captures the row, the folder and the file of this pass by reference, so it has to be set
        // anew in each pass before a command is run.
        m_backend->exitStatusFor = [&](const testsupport::TestAuthorizationBackend::Command& command) {
            // rm acts here, in the test's own folder only; it "succeeds" on the file to stay.
            const std::string target = command.absoluteArguments().back();
            // The comparison includes the slash, so a path outside the test's folder is never
            // deleted here, whatever the job asks for. For the file that is to stay, rm answers 0
            // without acting, so the run can learn of it only by looking at the disk.
            if (command.tool == "/bin/rm" && target.starts_with(folder.temp() + "/") &&
                !(row.leaveAFile && target == file)) {
                std::filesystem::remove_all(target);
            }
            return command.tool == "/usr/sbin/pkgutil" ? row.receiptStatus : 0;
        };
        // Lives until the end of the pass, so that the plan and the run see the same processes.
        testsupport::FakeProcRoot proc;
        if (row.running) {
            proc.add("100", folder.productBundle() + "/Contents/MacOS/Tessarin");
        }
        // The plan has to come first: the run removes files, and a plan made after it would
        // describe another layout.
        const UninstallRecord plan = TsUninstallUtility::planUninstall(false);
        UninstallRecord record;
        const int32_t result =
            TsUninstallUtility::uninstallProductWithUserName(std::nullopt, std::nullopt, false, &record);
        record.resultCode = result;
        EXPECT_EQ(exitStatusFor(record), row.expected);
        if (row.elsewhere) {
            // The copy's report names the product folder that stays, not the copy's own.
            const PlanItem& self = record.items.back();
            EXPECT_EQ(self.kind, PlanItemKind::SelfRemoval);
            EXPECT_EQ(self.item, folder.productDirectory());
            // The finalizer is never really started, and the product folder is expected to be
            // reported as staying, with a definite true and not an empty value.
            EXPECT_EQ(self.stillThere, std::optional<bool>(true));
        }
        if (row.planKnows) {
            EXPECT_EQ(exitStatusFor(plan), row.expected) << "the dry run's status";
        } else {
            // Pins down the limit of the prediction: denied rights, a finalizer that fails, a
            // receipt that stays and a file that rm leaves all look like success beforehand.
            EXPECT_EQ(exitStatusFor(plan), kExitSucceeded) << "the dry run cannot know this outcome";
        }
        // Every refusal still reports the plan, each item refused.
        if (row.running || row.grantStatus != platform::errAuthorizationSuccess) {
            // Without this check a record with no items would pass, since the loop below would
            // have nothing to look at.
            ASSERT_FALSE(record.items.empty());
            for (const PlanItem& item : record.items) {
                EXPECT_EQ(item.decision.action, PlanAction::Refuse) << item.item;
            }
        }
    }
}

}  // namespace
