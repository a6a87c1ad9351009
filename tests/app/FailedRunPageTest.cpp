// The Uninstall page after a run that failed, from the run's own record: that nothing was
// changed when nothing was, or what is left and why (the report's items), with a button
// that saves the list as the report; the failed step is not drawn as completed.
#include <filesystem>

#include "TsUninstall/UninstallReport.h"
#include "TsUninstall/UninstallView.h"
#include "WizardFixture.h"

namespace wizardtest {
namespace {

// Each case puts a prepared result and record in place of a real run, steps the wizard to the page
// at index 2 and compares its text, list and button with the case's row. The same wizard then
// saves the report and goes on to index 3, so the later checks depend on the earlier clicks.
// Result and record must both be in place before the second clickNext(), the click that leads to
// the failure display.
const std::string kApp = "/Applications/Tessarin 2019/Tessarin 2019.app";
const std::string kCache = "/Library/Caches/com.orvane.tessarin2019";
const std::string kSupport = "/Library/Application Support/Orvane";

struct FailedCase {
    const char* name;
    std::vector<PlanItem> items;
    // Looked up through text() for the expected message.
    const char* textKey;
    std::vector<std::string> rows;  // "item|reason key", in the record's order
};

class FailedRunTable : public WizardFixture, public ::testing::WithParamInterface<FailedCase> {};

TEST_P(FailedRunTable, SaysWhatIsLeftAndWhy) {
    const FailedCase& c = GetParam();
    openWizard();
    clickNext();
    // The same failure code goes into the record below, so that the two accounts of the run agree.
    m_results = {4};
    UninstallRecord record;
    record.items = c.items;
    record.resultCode = 4;
    m_records = {record};
    clickNext();
    ASSERT_EQ(m_view->m_currentView, 2);
    auto* page = static_cast<UninstallView*>(m_view->m_viewControllers[2].get());

    EXPECT_EQ(page->m_ProgressText->text(), text(c.textKey));
    // Guards the comparison above: if the lookup handed back the key itself, page and expectation
    // could agree without any real message.
    EXPECT_NE(text(c.textKey), c.textKey);
    std::vector<std::string> rows;
    for (int i = 0; i < page->m_leftList->count(); ++i) {
        rows.push_back(page->m_leftList->item(i)->text().toStdString());
    }
    std::vector<std::string> expected;
    for (const std::string& row : c.rows) {
        const size_t bar = row.find('|');
        // A row splits at its first bar: kSupport + "|IDS_WHY_NOT_EMPTY" becomes the path, a space
        // and that key's text in parentheses.
        expected.push_back(row.substr(0, bar) + " (" + text(row.substr(bar + 1).c_str()).toStdString() + ")");
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(page->m_leftList->isHidden(), c.rows.empty());
    EXPECT_EQ(page->m_saveListButton->isHidden(), c.rows.empty());
    // The save button joins the ring before Back and Continue.
    ASSERT_TRUE(m_view->displayedTabStops);
    // Compares two truths, so a button at the front of the ring fails the cases with no rows just
    // as a missing one fails the others.
    EXPECT_EQ(m_view->displayedTabStops->front() == page->m_saveListButton, !c.rows.empty());

    if (!c.rows.empty()) {
        const std::string report = *m_temp / "left.json";
        ASSERT_TRUE(page->saveLeftList(report));
        const std::string json = testsupport::readFile(report);
        // The report is checked for all the record's items, not just those listed on the page:
        // SomeItemsStayed shows three rows but saves five items. The quotes make a match cover a
        // whole JSON string, not a piece of a longer path.
        for (const PlanItem& item : c.items) {
            EXPECT_NE(json.find("\"" + item.item + "\""), std::string::npos) << item.item;
            EXPECT_NE(json.find(std::string("\"") + itemOutcome(item) + "\""), std::string::npos);
        }
    }

    // Going on to the Feedback page leaves the failed step drawn as not completed.
    clickNext();
    ASSERT_EQ(m_view->m_currentView, 3);
    // Copies of a pixmap share its cache key, so equal keys show which picture the cell was given
    // without comparing pixels.
    EXPECT_EQ(m_view->m_radioButtons->cells()[2].image.cacheKey(), m_view->m_dotGrayDisabledImg.cacheKey());
    EXPECT_EQ(m_view->m_radioButtons->cells()[1].image.cacheKey(), m_view->m_dotGrayImg.cacheKey());
}

// In SomeItemsStayed the removed application and the path that was not there give no row, while
// the receipt, with no outcome recorded, is listed with its plan reason. A folder left to the
// self-removal gives no row either, but its text differs from that of a run that changed nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedRunTable,
    ::testing::Values(
        FailedCase{"NothingRan", {}, "IDS_UNINS_FAIL_NOTHING", {}},
        FailedCase{"EverythingRefused",
                   {{PlanItemKind::Path, kApp, {PlanAction::Refuse, "the product is running"}, {}, {}, {}},
                    {PlanItemKind::Path, kCache, {PlanAction::Refuse, "the product is running"}, {}, {}, {}}},
                   "IDS_UNINS_FAIL_NOTHING",
                   {}},
        FailedCase{"SomeItemsStayed",
                   {{PlanItemKind::Path, kApp, {PlanAction::Remove, "listed"}, true, false, {}},
                    {PlanItemKind::Path, kCache, {PlanAction::Remove, "listed folder"}, false, true, {}},
                    {PlanItemKind::Path, "/Library/Gone", {PlanAction::Remove, "not there"}, true, false, {}},
                    {PlanItemKind::Path, kSupport, {PlanAction::Keep, "not empty"}, {}, {}, {}},
                    {PlanItemKind::Receipt,
                     "com.orvane.tessarin2019.app",
                     {PlanAction::Remove, "listed"},
                     {},
                     {},
                     {}}},
                   "IDS_UNINS_FAIL_LEFT",
                   {kCache + "|IDS_WHY_STILL_THERE", kSupport + "|IDS_WHY_NOT_EMPTY",
                    "com.orvane.tessarin2019.app|IDS_WHY_LISTED"}},
        FailedCase{"OnlyTheFolderWasLeftToTheFinalizer",
                   {{PlanItemKind::Path, kApp, {PlanAction::Remove, "listed"}, true, false, {}},
                    {PlanItemKind::SelfRemoval,
                     "/Applications/Tessarin 2019",
                     {PlanAction::Remove, "listed"},
                     false,
                     {},
                     {}}},
                   "IDS_UNINS_FAIL",
                   {}}),
    [](const ::testing::TestParamInfo<FailedCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace wizardtest
