// A label that measures its text once for each width. While a layout settles it asks a
// word-wrapped label for its height at the same few widths many times over (dozens of
// times while the wizard's first page is built), and QLabel lays out and shapes the whole
// text for every question. The answers are kept until anything they depend on changes.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QSizePolicy>
#include <QString>
#include <utility>
#include <vector>

namespace ui {

class Label : public QLabel {
    Q_OBJECT

public:
    explicit Label(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    // Everything a plain-text label's measurements follow from.
    struct Inputs {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QSize minimum;
        QSize maximum;
        QSizePolicy policy;

        bool operator==(const Inputs&) const = default;
    };

    Inputs inputs() const;
    // True when the kept answers still hold; forgets them otherwise. Labels showing rich
    // text, a picture or a shortcut are measured by QLabel every time.
    bool keptAnswersHold() const;
    void keepHints() const;

    mutable Inputs m_inputs;
    mutable bool m_hintsKept = false;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
    mutable std::vector<std::pair<int, int>> m_heights;  // width, height
};

}  // namespace ui
