// Every page in each language: no text is cut off, and a picture of each page at
// normal and double density for a person to look at (<build>/test-output/wizard-offscreen).
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <optional>
#include <utility>

#include "TsUninstall/FeedbackView.h"
#include "TsUninstall/OptionsView.h"
#include "WizardFixture.h"
#include "platform/Bundle.h"

namespace wizardtest {
namespace {

class LooksTable : public WizardFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        m_language = std::make_unique<testsupport::ScopedEnv>("LANGUAGE", GetParam());
        WizardFixture::SetUp();
        m_output = QCoreApplication::applicationDirPath() + "/../test-output/wizard-offscreen/" + GetParam();
        QDir().mkpath(m_output);
    }
    void TearDown() override {
        WizardFixture::TearDown();
        m_language.reset();
    }

    // The one run looks at the page while it runs, and fails with some items left.
    int32_t uninstallProductwithAuthorization(platform::AuthorizationRef* /*authorization*/,
                                              bool /*savePreferences*/, UninstallRecord* record) override {
        look("2-uninstall-running");
        const std::string product = "/Applications/Tessarin 2019/Tessarin 2019.app";
        record->items = {
            {PlanItemKind::Defaults,
             "com.orvane.tessarin2019",
             {PlanAction::Remove, "the product's user defaults, also with -savepreferences"},
             true,
             {},
             {}},
            {PlanItemKind::Path, product, {PlanAction::Remove, "listed"}, true, false, {}},
            {PlanItemKind::Path,
             "/Library/Application Support/Orvane/Tessarin 2019/A very long folder name that has to "
             "wrap/settings.plist",
             {PlanAction::Remove, "listed"},
             false,
             true,
             {}},
            {PlanItemKind::Path,
             "/Library/Caches/com.orvane.tessarin2019",
             {PlanAction::Remove, "listed folder"},
             true,
             true,
             {}},
            {PlanItemKind::Path,
             "/Library/Application Support/Orvane",
             {PlanAction::Keep, "not empty"},
             {},
             {},
             {}},
        };
        record->resultCode = 4;
        return 4;
    }

    // Checks that every visible text of the window fits its control, and keeps pictures.
    void look(const QString& page) {
        settle();
        for (QLabel* label : m_window->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            const int needed = label->wordWrap() ? label->heightForWidth(label->contentsRect().width())
                                                 : label->sizeHint().height();
            EXPECT_LE(needed, label->contentsRect().height())
                << page.toStdString() << ": " << label->objectName().toStdString();
            if (!label->wordWrap()) {
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->objectName().toStdString();
            }
        }
        for (QAbstractButton* button : m_window->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                EXPECT_LE(button->sizeHint().width(), button->width())
                    << page.toStdString() << ": " << button->objectName().toStdString();
            }
        }
        for (QComboBox* popUp : m_window->findChildren<QComboBox*>()) {
            if (popUp->isVisible()) {
                EXPECT_LE(popUp->minimumSizeHint().width(), popUp->width())
                    << popUp->objectName().toStdString();
            }
        }
        const QFontMetrics metrics(m_view->m_radioButtons->font());
        for (const ui::Matrix::Cell& cell : m_view->m_radioButtons->cells()) {
            EXPECT_LE(metrics.horizontalAdvance(cell.title) + 32, m_view->m_radioButtons->width())
                << cell.title.toStdString();
        }
        // One heading per page, in the one type of headings.
        std::vector<QLabel*> headings;
        for (QLabel* label : m_view->m_viewBox->findChildren<QLabel*>()) {
            if (label->isVisible() && label->property("role").toString() == "heading") {
                headings.push_back(label);
            }
        }
        ASSERT_EQ(headings.size(), 1u) << page.toStdString();
        EXPECT_FALSE(headings[0]->text().isEmpty()) << page.toStdString();
        EXPECT_FALSE(headings[0]->text().contains("IDS_")) << page.toStdString();
        const QFontInfo type(headings[0]->font());
        if (!m_headingType) {
            m_headingType = {type.pixelSize(), type.weight()};
        }
        EXPECT_EQ(std::make_pair(type.pixelSize(), type.weight()), *m_headingType) << page.toStdString();
        EXPECT_GT(type.pixelSize(), QFontInfo(m_view->m_nextButton->font()).pixelSize());
        EXPECT_TRUE(m_window->grab().save(m_output + "/" + page + ".png"));
        QPixmap dense(m_window->size() * 2);
        dense.setDevicePixelRatio(2.0);
        m_window->render(&dense);
        EXPECT_TRUE(dense.save(m_output + "/" + page + "@2x.png"));
    }

    std::unique_ptr<testsupport::ScopedEnv> m_language;
    QString m_output;
    std::optional<std::pair<int, int>> m_headingType;
};

TEST_P(LooksTable, EveryPageFitsItsTexts) {
    openWizard();
    ASSERT_EQ(platform::Bundle::mainBundle().language(), GetParam());
    look("0-overview");
    clickNext();
    look("1-options");
    pressKey(Qt::Key_Tab);
    look("1-options-ring-on-the-box");
    pressKey(Qt::Key_Tab);
    look("1-options-ring-on-the-disclosure");
    auto* options = static_cast<OptionsView*>(m_view->m_viewControllers[1].get());
    options->m_planToggle->click();
    look("1-options-plan");
    options->m_planToggle->click();
    clickNext();
    look("2-uninstall-failed");
    clickNext();
    look("3-feedback");
    auto* feedback = static_cast<FeedbackView*>(m_view->m_viewControllers[3].get());
    feedback->m_txtName->setText("Ada Quill");
    feedback->m_btnSend->click();
    look("3-feedback-sent");
}

INSTANTIATE_TEST_SUITE_P(Languages, LooksTable, ::testing::Values("en", "de"));

// The keyboard highlight has a look of its own: neither the resting nor the pressed one.
TEST_F(WizardFixture, TheKeyboardHighlightIsNotThePressedLook) {
    openWizard();
    clickNext();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(m_view->m_backButton),
                                    static_cast<QAbstractButton*>(m_view->m_nextButton)}) {
        ui::highlight(button, false);
        settle();
        const QImage resting = button->grab().toImage();
        button->setDown(true);
        settle();
        const QImage pressed = button->grab().toImage();
        button->setDown(false);
        ui::highlight(button, true);
        settle();
        const QImage highlighted = button->grab().toImage();
        EXPECT_TRUE(ui::isHighlighted(button));
        EXPECT_NE(highlighted, pressed) << button->objectName().toStdString();
        EXPECT_NE(highlighted, resting) << button->objectName().toStdString();
        ui::highlight(button, false);
    }
}

// While the report goes out the spinner is large enough to see and its picture changes
// from one moment to the next.
TEST_F(WizardFixture, TheSendSpinnerIsLargeAndTurns) {
    openWizard();
    clickNext();
    m_results = {1};
    clickNext();
    ASSERT_EQ(m_view->m_currentView, 3);
    auto* page = static_cast<FeedbackView*>(m_view->m_viewControllers[3].get());
    ui::ProgressIndicator* spinner = page->m_progressCircle;
    QImage early;
    QImage later;
    QSize size;
    QTimer::singleShot(300, page->m_btnSend, [&] {
        size = spinner->size();
        early = spinner->grab().toImage();
    });
    QTimer::singleShot(450, page->m_btnSend, [&] { later = spinner->grab().toImage(); });
    page->m_btnSend->click();

    EXPECT_GE(size.width(), 16);
    EXPECT_GE(size.height(), 16);
    ASSERT_FALSE(early.isNull());
    ASSERT_FALSE(later.isNull());
    EXPECT_NE(early, later);
}

// A window manager that ignores the fixed size and makes the window larger: the artwork
// is not stretched under the sidebar, and the button bar's band stays under the buttons.
TEST_F(WizardFixture, ALargerWindowKeepsTheArtworksSize) {
    openWizard();
    settle();
    const QImage natural = m_view->grab().toImage();
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_window->resize(m_window->width() + 340, m_window->height() + 260);
    settle();
    const QImage larger = m_view->grab().toImage();
    ASSERT_GT(larger.height(), natural.height());
    // The sidebar's artwork down to the bar's band, its lines included.
    const QRect sidebarTop(0, 0, 200, natural.height() - 80);
    EXPECT_EQ(larger.copy(sidebarTop), natural.copy(sidebarTop));
    // The bar's band: the last rows of the picture, at the bottom of both.
    const int band = 40;
    EXPECT_EQ(larger.copy(0, larger.height() - band, 200, band),
              natural.copy(0, natural.height() - band, 200, band));
}

}  // namespace
}  // namespace wizardtest
