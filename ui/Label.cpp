/*
 * Answers a layout's questions about a label's size from remembered results. Each measuring method
 * first calls keptAnswersHold, which compares the label's present properties with those last
 * recorded and drops the answers when they differ; only after it returns true may the kept values
 * be read or filled.
 */
#include "ui/Label.h"

#include <QMovie>
#include <QTextDocument>  // Qt::mightBeRichText

namespace ui {
namespace {

// A layout asks for a handful of widths; more than this means the label is being resized
// by hand, and the oldest answer goes.
constexpr size_t kKeptHeights = 8;

}  // namespace

Label::Label(QWidget* parent) : QLabel(parent) {}

Label::Inputs Label::inputs() const {
    return Inputs{.text = text(),
                  .font = font(),
                  .contents = contentsMargins(),
                  .margin = margin(),
                  .indent = indent(),
                  .frameWidth = frameWidth(),
                  .alignment = alignment(),
                  .wordWrap = wordWrap(),
                  .direction = layoutDirection(),
                  .minimum = minimumSize(),
                  .maximum = maximumSize(),
                  .policy = sizePolicy()};
}

bool Label::keptAnswersHold() const {
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    // Inputs records no picture, movie or buddy, so the comparison below would miss a change in
    // them. The answers are dropped here so that none survives until the label is plain again.
    if (!plain || !pixmap().isNull() || movie() != nullptr || buddy() != nullptr) {
        m_hintsKept = false;
        m_heights.clear();
        return false;
    }
    Inputs now = inputs();
    if (!(now == m_inputs)) {
        m_inputs = std::move(now);
        m_hintsKept = false;
        m_heights.clear();
    }
    // Also true just after the answers were dropped: it means that they may be used and refilled,
    // not that there are some.
    return true;
}

void Label::keepHints() const {
    // One flag covers both hints, so they are always measured together.
    if (!m_hintsKept) {
        m_minimumSizeHint = QLabel::minimumSizeHint();
        m_sizeHint = QLabel::sizeHint();
        m_hintsKept = true;
    }
}

QSize Label::sizeHint() const {
    if (!keptAnswersHold()) {
        return QLabel::sizeHint();
    }
    keepHints();
    return m_sizeHint;
}

QSize Label::minimumSizeHint() const {
    if (!keptAnswersHold()) {
        return QLabel::minimumSizeHint();
    }
    keepHints();
    return m_minimumSizeHint;
}

int Label::heightForWidth(int width) const {
    if (!keptAnswersHold()) {
        return QLabel::heightForWidth(width);
    }
    for (const auto& [kept, height] : m_heights) {
        if (kept == width) {
            return height;
        }
    }
    const int height = QLabel::heightForWidth(width);
    // New widths go to the back, so the front is the oldest: a ninth width pushes out the first. A
    // hit does not move its entry.
    if (m_heights.size() == kKeptHeights) {
        m_heights.erase(m_heights.begin());
    }
    m_heights.emplace_back(width, height);
    return height;
}

}  // namespace ui
