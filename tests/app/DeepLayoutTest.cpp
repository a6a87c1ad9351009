// A layout nested deeper than the loader takes is refused before the loader reads it,
// with a line that names it: the window's layout leaves no window (the bundle is damaged),
// a page's layout an empty page. One at the limit still loads.
#include <gtest/gtest.h>

#include "WizardFixture.h"
#include "support/TestSupport.h"
#include "ui/Nib.h"

namespace {

using wizardtest::WizardFixture;

// `widgets` widgets, each inside the one before, as the body of a layout; with the <ui>
// around them the layout is `widgets` + 1 elements deep.
std::string nestedLayout(size_t widgets) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\"><class>Deep</class>";
    for (size_t i = 0; i < widgets; ++i) {
        text += "<widget class=\"QWidget\" name=\"w" + std::to_string(i) + "\">";
    }
    for (size_t i = 0; i < widgets; ++i) {
        text += "</widget>";
    }
    return text + "</ui>\n";
}

class DeepLayoutTest : public WizardFixture {
protected:
    void writeLayout(const std::string& name, const std::string& text) const {
        testsupport::writeFile(*m_temp / ("Tessarin 2019 Uninstaller.app/Contents/Resources/" + name + ".ui"),
                               text);
    }
    static std::string refusal(const std::string& name) {
        return "Error: the layout \"" + name + "\" cannot be loaded: its elements nest deeper than 256";
    }
};

TEST_F(DeepLayoutTest, LoadsUpToTheLimitAndRefusesDeeper) {
    struct Row {
        size_t widgets;
        bool loads;
    };
    for (const Row& row : {Row{255, true}, Row{256, false}, Row{100000, false}}) {
        SCOPED_TRACE(row.widgets);
        writeLayout("Deep", nestedLayout(row.widgets));
        testsupport::LogCapture log;
        bool ok = false;
        std::unique_ptr<QWidget> root(ui::loadNibNamed("Deep", nullptr, nullptr, &ok));
        EXPECT_EQ(ok, row.loads);
        EXPECT_EQ(root != nullptr, row.loads);
        EXPECT_EQ(log.contains(refusal("Deep")), !row.loads);
        if (root) {
            EXPECT_NE(
                root->findChild<QWidget*>(QString::fromStdString("w" + std::to_string(row.widgets - 1))),
                nullptr);
        }
    }
}

TEST_F(DeepLayoutTest, ADeepWindowLayoutLeavesNoWindow) {
    writeLayout("MainUninstallWindow", nestedLayout(100000));
    testsupport::LogCapture log;
    ui::WindowController controller("MainUninstallWindow");
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_TRUE(log.contains(refusal("MainUninstallWindow")));
}

TEST_F(DeepLayoutTest, ADeepPageLayoutLeavesAnEmptyPage) {
    writeLayout("OverviewView", nestedLayout(100000));
    testsupport::LogCapture log;
    openWizard();
    EXPECT_TRUE(log.contains(refusal("OverviewView")));
    EXPECT_NE(m_view, nullptr);
}

}  // namespace
