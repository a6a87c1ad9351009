// The plan on the Options page: hidden until the disclosure is turned on, then the same
// plan as -dryrun's, in words; the rows under the home folder follow the keep box; the
// controls have their accessible texts; the page still fits the window.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>
#include <string>

#include "TsUninstall/OptionsView.h"
#include "TsUninstall/TsUninstallUtility.h"
#include "TsUninstall/UninstallPlan.h"
#include "WizardFixture.h"

namespace wizardtest {
namespace {

// Checks the plan list on the Options page against a small product laid out in the fixture's
// temporary folder. A test first lays out the files, then opens the wizard, goes one page on and
// turns on the disclosure, since the plan depends on what is on disk. Rows are read back through
// the item and action stored in them, and through their text. The first test compares them with a
// plan made directly by the planner; the others change the disk, before the wizard opens or while
// it is open, and look at what the rows then say.
class OptionsPlanTest : public WizardFixture {
protected:
    // The product beside the uninstaller, and a path list naming a file outside the home
    // and two items in it; planning only reads them.
    void layOut() {
        const std::string product = *m_temp / "Tessarin 2019.app";
        testsupport::writeFile(
            product + "/Contents/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key>"
            "<string>19.4.2</string></dict></plist>");
        testsupport::writeFile(*m_temp / "Library/file.txt", "listed");
        // The file inside makes the listed cache folder exist. The preferences file named below is
        // listed but never created.
        testsupport::writeFile(*m_temp / "home/Library/Caches/com.orvane.tessarin2019/c", "listed");
        // Lists three files, one folder to remove, one to remove only if empty, and one receipt.
        // The product's own path is both the bundle folder and the first of the files.
        testsupport::writeFile(
            *m_temp / "Tessarin 2019 Uninstaller.app/Contents/Resources/PathList.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>TESS_BUNDLE_DIR</key><string>" +
                product + "</string><key>REMOVE_LIST</key><dict><key>FILES</key><array><string>" + product +
                "</string><string>" + (*m_temp / "Library/file.txt") + "</string><string>" +
                (*m_temp / "home/Library/Preferences/com.orvane.tessarin2019.plist") +
                "</string></array><key>DIRECTORIES</key><dict><key>REMOVE</key><array><string>" +
                (*m_temp / "home/Library/Caches/com.orvane.tessarin2019") +
                "</string></array><key>REMOVE_IF_EMPTY</key><array><string>" + (*m_temp / "Library") +
                "</string></array></dict></dict><key>RECEIPT_LIST</key><array>"
                "<string>com.orvane.tessarin2019.app</string></array></dict></plist>");
    }

    // Each row's item and action, as the list holds them.
    std::vector<std::pair<std::string, int>> rows(const QListWidget* list) const {
        std::vector<std::pair<std::string, int>> out;
        for (int i = 0; i < list->count(); ++i) {
            // The item is stored under Qt::UserRole and the action, as a number, under the role
            // after it, so rows can be matched without taking their wording apart.
            out.emplace_back(list->item(i)->data(Qt::UserRole).toString().toStdString(),
                             list->item(i)->data(Qt::UserRole + 1).toInt());
        }
        return out;
    }
};

TEST_F(OptionsPlanTest, TheToggleShowsThePlanAndTheKeepBoxChangesTheHomeRows) {
    layOut();
    openWizard();
    clickNext();
    // The cast is unchecked: index 1 has to be the Options page, the one reached by the first
    // Next.
    auto* options = static_cast<OptionsView*>(m_view->m_viewControllers[1].get());
    ASSERT_NE(options->m_planToggle, nullptr);
    ASSERT_NE(options->m_planList, nullptr);
    EXPECT_FALSE(options->m_planList->isVisible());
    EXPECT_EQ(options->m_planToggle->text(), text("IDS_PLAN_SHOW"));
    EXPECT_EQ(options->m_planToggle->accessibleName(), text("IDS_PLAN_SHOW"));
    EXPECT_EQ(options->m_planToggle->accessibleDescription(), text("IDS_PLAN_SHOW_AX"));
    EXPECT_EQ(options->m_planList->accessibleName(), text("IDS_PLAN_LIST_AX"));
    EXPECT_EQ(options->m_planList->accessibleDescription(), text("IDS_PLAN_LIST_AX_DESC"));
    // The comparisons above would also pass if both sides gave back the bare key, so this makes
    // sure that a real text was found.
    EXPECT_FALSE(text("IDS_PLAN_SHOW_AX").startsWith("IDS_")) << "the table has the text";

    options->m_planToggle->click();
    settle();
    ASSERT_TRUE(options->m_planList->isVisible());
    EXPECT_EQ(options->m_planToggle->arrowType(), Qt::DownArrow);

    // The same plan as -dryrun's, row by row, the action in words.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "remove all");
        const UninstallRecord plan = TsUninstallUtility::planUninstall(keep);
        ASSERT_FALSE(plan.resultCode);
        const auto shown = rows(options->m_planList);
        // Stops here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(shown.size(), plan.items.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].first, plan.items[i].item);
            EXPECT_EQ(shown[i].second, static_cast<int>(plan.items[i].decision.action)) << shown[i].first;
            const QString words = options->m_planList->item(static_cast<int>(i))->text();
            EXPECT_TRUE(words.contains(QString::fromStdString(plan.items[i].item))) << words.toStdString();
        }
        const std::string cache = *m_temp / "home/Library/Caches/com.orvane.tessarin2019";
        const std::string file = *m_temp / "Library/file.txt";
        // Two rows tell the cases apart: the cache folder under home goes from Remove to Keep with
        // the box, while the file outside home stays at Remove in both passes.
        for (size_t i = 0; i < shown.size(); ++i) {
            const QString words = options->m_planList->item(static_cast<int>(i))->text();
            if (shown[i].first == cache) {
                EXPECT_EQ(shown[i].second, static_cast<int>(keep ? PlanAction::Keep : PlanAction::Remove));
                EXPECT_TRUE(words.startsWith(text(keep ? "IDS_PLAN_KEEP" : "IDS_PLAN_REMOVE")))
                    << words.toStdString();
            }
            if (shown[i].first == file) {
                EXPECT_EQ(shown[i].second, static_cast<int>(PlanAction::Remove));
                EXPECT_TRUE(words.startsWith(text("IDS_PLAN_REMOVE"))) << words.toStdString();
            }
        }
        // The loop above checks the cache row only if it meets one; this makes sure that it is
        // there, exactly once.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [&](const auto& r) { return r.first == cache; }),
                  1);
        if (!keep) {
            options->m_chkboxPreferences->click();
            settle();
        }
    }

    // The page fits the window; the list scrolls rather than grows it.
    QWidget* page = options->view();
    EXPECT_LE(page->minimumSizeHint().height(), page->height());
    // The page's bottom edge is mapped into the window's coordinates, so the page's own offset in
    // the window counts too.
    EXPECT_LE(page->mapTo(m_window, QPoint(0, page->height())).y(), m_window->height());
    // Rows put straight into the widget, far more than fit, force the case where the list has to
    // scroll. The page's bottom edge is then measured again.
    for (int i = 0; i < 200; ++i) {
        options->m_planList->addItem(QStringLiteral("row %1").arg(i));
    }
    settle();
    EXPECT_GT(options->m_planList->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(page->mapTo(m_window, QPoint(0, page->height())).y(), m_window->height());

    options->m_planToggle->click();
    settle();
    EXPECT_FALSE(options->m_planList->isVisible());
}

// The rows wrap to the list's width and give each item's reason in words; a plan that is
// open is made afresh when the page is shown again.
TEST_F(OptionsPlanTest, RowsWrapSayWhyAndFollowTheMachine) {
    layOut();
    openWizard();
    clickNext();
    auto* options = static_cast<OptionsView*>(m_view->m_viewControllers[1].get());
    // The box is clicked before the plan is opened, the reverse of the test above, so the first
    // plan shown must already follow it.
    options->m_chkboxPreferences->click();
    options->m_planToggle->click();
    settle();
    const std::string cache = *m_temp / "home/Library/Caches/com.orvane.tessarin2019";
    const std::string file = *m_temp / "Library/file.txt";
    auto rowOf = [&](const std::string& item) -> QString {
        for (int i = 0; i < options->m_planList->count(); ++i) {
            if (options->m_planList->item(i)->data(Qt::UserRole).toString().toStdString() == item) {
                return options->m_planList->item(i)->text();
            }
        }
        // An item without a row gives an empty text, which fails the endsWith checks below.
        return {};
    };
    EXPECT_TRUE(rowOf(cache).endsWith("(" + text("IDS_WHY_KEPT_HOME") + ")")) << rowOf(cache).toStdString();
    EXPECT_TRUE(rowOf(file).endsWith("(" + text("IDS_WHY_LISTED") + ")")) << rowOf(file).toStdString();
    // The reasons must be worded for someone using the window, not name a command-line option.
    for (int i = 0; i < options->m_planList->count(); ++i) {
        EXPECT_FALSE(options->m_planList->item(i)->text().contains("-savepreferences"));
    }
    // A maximum of 0 means there is nothing to scroll to sideways. The viewport's width, used
    // next, leaves out the frame and any vertical scroll bar.
    EXPECT_EQ(options->m_planList->horizontalScrollBar()->maximum(), 0);
    const int width = options->m_planList->viewport()->width();
    for (int i = 0; i < options->m_planList->count(); ++i) {
        EXPECT_LE(options->m_planList->visualItemRect(options->m_planList->item(i)).width(), width);
    }

    // The file goes while its row is on show. Back and Next bring the page up again without
    // touching the disclosure, and the row must remain, with a new reason.
    std::filesystem::remove(file);
    clickBack();
    clickNext();
    settle();
    EXPECT_TRUE(rowOf(file).endsWith("(" + text("IDS_WHY_NOT_THERE") + ")")) << rowOf(file).toStdString();
}

// A machine the product has left: the plan says so, in words, rather than calling the
// uninstaller damaged.
TEST_F(OptionsPlanTest, AMachineWithoutTheProductIsSaidToBeSo) {
    // Laying out and then deleting leaves the uninstaller and its path list in place with nothing
    // listed on disk. Removing Library takes both the listed file and the folder to be removed if
    // empty.
    layOut();
    std::filesystem::remove_all(*m_temp / "Tessarin 2019.app");
    std::filesystem::remove_all(*m_temp / "Library");
    std::filesystem::remove_all(*m_temp / "home/Library/Caches/com.orvane.tessarin2019");
    openWizard();
    clickNext();
    auto* options = static_cast<OptionsView*>(m_view->m_viewControllers[1].get());
    options->m_planToggle->click();
    settle();
    // The single row is the message itself, not a plan item. The count is asserted first because
    // item(0) is null in an empty list.
    ASSERT_EQ(options->m_planList->count(), 1);
    EXPECT_EQ(options->m_planList->item(0)->text(), text("IDS_PLAN_NOT_INSTALLED"));
}

}  // namespace
}  // namespace wizardtest
