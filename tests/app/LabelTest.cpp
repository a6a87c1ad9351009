// A label that keeps its measurements answers exactly as QLabel does, before and after
// anything its measurements depend on changes.
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "WizardFixture.h"
#include "ui/Label.h"

namespace {

// The fixture makes the application object that widgets need.
using LabelTest = wizardtest::WizardFixture;

// Gives a plain QLabel and a ui::Label the same changes and demands equal size answers after each
// one, so a measurement kept too long shows up as a difference. One test calls setters on the
// labels in a long chain; the other changes the parent's style sheet, which reaches them with no
// setter call. The text has a line break, so it takes two lines even without word wrap.
const QString kLong = QStringLiteral(
    "Welcome to the uninstaller. It removes the product from this computer.\n"
    "Before you continue, save your work and quit the product.");

// Widths run from 0, narrower than any word, to 2000, so a height kept for one width is caught if
// it is given for another.
void expectSameAnswers(const QLabel& plain, const ui::Label& kept, const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(kept.sizeHint(), plain.sizeHint());
    EXPECT_EQ(kept.minimumSizeHint(), plain.minimumSizeHint());
    for (const int width : {0, 40, 120, 300, 560, 719, 2000}) {
        EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width)) << "width " << width;
    }
}

struct Change {
    std::string name;
    // Takes the base class, so the setters called are QLabel's own. They are not virtual, and
    // ui::Label has to notice a change without overriding them.
    std::function<void(QLabel&)> apply;
};

TEST_F(LabelTest, AnswersAsQLabelDoesThroughEveryChange) {
    // The changes add up, none being undone before the next, so their order matters: the font made
    // bolder is already 19 pixels high, and the maximum width of 250 meets text that still wraps.
    const std::vector<Change> changes = {
        {"as made", [](QLabel&) {}},
        {"word wrap on", [](QLabel& l) { l.setWordWrap(true); }},
        {"longer text", [](QLabel& l) { l.setText(kLong + QStringLiteral(" And one sentence more.")); }},
        {"larger font",
         [](QLabel& l) {
             QFont font = l.font();
             font.setPixelSize(19);
             l.setFont(font);
         }},
        {"bolder font",
         [](QLabel& l) {
             QFont font = l.font();
             font.setWeight(QFont::DemiBold);
             l.setFont(font);
         }},
        {"indent", [](QLabel& l) { l.setIndent(38); }},
        {"margin", [](QLabel& l) { l.setMargin(5); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(QMargins(3, 4, 10, 2)); }},
        {"alignment", [](QLabel& l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"minimum size", [](QLabel& l) { l.setMinimumSize(0, 80); }},
        {"maximum width", [](QLabel& l) { l.setMaximumWidth(250); }},
        {"right to left", [](QLabel& l) { l.setLayoutDirection(Qt::RightToLeft); }},
        {"frame", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); }},
        {"shorter text", [](QLabel& l) { l.setText(QStringLiteral("Tessarin 2019")); }},
        {"word wrap off", [](QLabel& l) { l.setWordWrap(false); }},
        {"rich text", [](QLabel& l) { l.setText(QStringLiteral("<b>Bold</b> and plain, at some length")); }},
    };
    QLabel plain(kLong);
    ui::Label kept;
    kept.setText(kLong);
    for (const Change& change : changes) {
        change.apply(plain);
        change.apply(kept);
        expectSameAnswers(plain, kept, change.name);
        // Nothing has changed since the last question, so this answer may come from kept
        // measurements.
        expectSameAnswers(plain, kept, change.name + ", asked again");
    }
}

TEST_F(LabelTest, FollowsWhatAStyleSheetGivesAndTakes) {
    QWidget parent;
    QLabel plain(kLong, &parent);
    ui::Label kept(&parent);
    kept.setText(kLong);
    for (QLabel* label : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&kept)}) {
        label->setWordWrap(true);
    }
    expectSameAnswers(plain, kept, "no style sheet");
    const QSize unstyled = kept.sizeHint();
    parent.setStyleSheet(QStringLiteral("QLabel { font-size: 19px; font-weight: 600; padding: 0 6px; }"));
    expectSameAnswers(plain, kept, "style sheet set");
    // If the sheet changed no size, the comparison above would prove nothing.
    EXPECT_NE(kept.sizeHint(), unstyled);
    parent.setStyleSheet(QString());
    expectSameAnswers(plain, kept, "style sheet taken away");
    EXPECT_EQ(kept.sizeHint(), unstyled);
}

}  // namespace
