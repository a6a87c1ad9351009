/*
 * Paints the wizard's own widgets and works buttons, pop-ups and text fields from code. The
 * widgets' setters store state and ask for a repaint, and paintEvent reads that state back. The
 * free functions find out a control's kind with qobject_cast at run time and keep what they must
 * remember on the widget itself, as the dynamic properties keyHighlight and transparent.
 * highlight, isHighlighted and performClick must agree on which kinds show a ring alone and which
 * are held down as well.
 */
#include "ui/Controls.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {

Matrix::Matrix(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Matrix::setNumberOfRows(int rows) {
    // Existing cells keep their title and image when the matrix grows; a negative count empties
    // it.
    m_cells.resize(static_cast<size_t>(std::max(rows, 0)));
    updateGeometry();
    update();
}

void Matrix::setRowHeight(int height) {
    m_rowHeight = std::max(height, 1);
    updateGeometry();
    update();
}

void Matrix::setCellTitle(size_t row, const QString& title) {
    // Rows beyond the current count are ignored, so setNumberOfRows has to come before the titles
    // and images.
    if (row < m_cells.size()) {
        m_cells[row].title = title;
        update();
    }
}

void Matrix::setCellImage(size_t row, const QPixmap& image) {
    if (row < m_cells.size()) {
        m_cells[row].image = image;
        update();
    }
}

void Matrix::selectCellAtRow(int row, int column) {
    // A cell that does not exist leaves the earlier selection in place; -1 is therefore no way to
    // deselect.
    if (column == 0 && row >= 0 && row < numberOfRows()) {
        m_selectedRow = row;
        update();
    }
}

QSize Matrix::sizeHint() const {
    // An empty matrix still asks for the height of one row, so that it does not collapse in a
    // layout.
    return QSize(160, m_rowHeight * std::max(numberOfRows(), 1));
}

void Matrix::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int dot = 14;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const int top = static_cast<int>(i) * m_rowHeight;
        const QRect dotRect(2, top + (m_rowHeight - dot) / 2, dot, dot);
        const Cell& cell = m_cells[i];
        if (!cell.image.isNull()) {
            painter.drawPixmap(dotRect, cell.image);  // 2x artwork stays sharp on dense screens
        }
        QFont font = this->font();
        const bool selected = static_cast<int>(i) == m_selectedRow;
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        QColor text = palette().color(QPalette::WindowText);
        if (!selected) {
            text.setAlphaF(0.72f);
        }
        painter.setPen(text);
        // QRect::right() is the last pixel inside, here 2 + 14 - 1 = 15, so the text starts at 27;
        // in a widget 160 wide it has 133 pixels before it is elided.
        const QRect textRect(dotRect.right() + 12, top, width() - dotRect.right() - 12, m_rowHeight);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(cell.title, Qt::ElideRight, textRect.width()));
    }
}

PopUpButton::PopUpButton(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void PopUpButton::highlight(bool on) {
    m_highlighted = on;
    update();
}

void PopUpButton::paintEvent(QPaintEvent* event) {
    // The base class must finish its own painting first: two painters cannot be active on one
    // widget, and the chevron has to lie on top.
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The style sheet leaves the arrow area empty; the pop-up's own chevron goes there.
    const QPointF tip(width() - 15.0, height() / 2.0 + 2.5);
    painter.setPen(
        QPen(palette().color(QPalette::WindowText), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // For a 100 by 30 button the tip is at (85, 17.5) and both arms start at height 13, at 80.5
    // and 89.5.
    painter.drawPolyline(QPolygonF{tip + QPointF(-4.5, -4.5), tip, tip + QPointF(4.5, -4.5)});
    if (m_highlighted) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole ring inside
        // the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

ProgressIndicator::ProgressIndicator(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setRange(0, 100);
    setValue(0);
    m_spinTimer.setInterval(33);
    // Twelve steps of 30 degrees make a turn, about 0.4 seconds at 33 ms each.
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

// Does not start the timer; startAnimation does so only if the spinner is already chosen, so call
// this first.
void ProgressIndicator::setSpinning(bool spinning) {
    m_spinning = spinning;
    updateGeometry();
    update();
}

void ProgressIndicator::setIndeterminate(bool indeterminate) {
    m_indeterminate = indeterminate;
    applyRange();
}

void ProgressIndicator::startAnimation() {
    m_animating = true;
    applyRange();
    if (m_spinning) {
        m_spinTimer.start();
    }
}

void ProgressIndicator::stopAnimation() {
    m_animating = false;
    m_spinTimer.stop();
    applyRange();
}

void ProgressIndicator::setProgress(int done, int total) {
    // Leaving indeterminate mode here keeps a later applyRange from bringing the busy bar back.
    m_indeterminate = false;
    // The total is at least 1 because a range of 0 to 0 would show the busy bar: 5 of 0 becomes a
    // full bar, 1 of 1. The range goes first, since QProgressBar ignores a value outside it.
    setRange(0, std::max(total, 1));
    setValue(std::clamp(done, 0, std::max(total, 1)));
    update();
}

// Run on each start, stop and change of mode. Outside the busy state it puts the value back to 0,
// so progress to be shown must be set after those calls.
void ProgressIndicator::applyRange() {
    // An empty range is Qt's busy bar; a still indeterminate bar shows nothing moving.
    if (m_indeterminate && m_animating && !m_spinning) {
        setRange(0, 0);
    } else {
        setRange(0, 100);
        setValue(0);
    }
    update();
}

QSize ProgressIndicator::sizeHint() const {
    return m_spinning ? QSize(20, 20) : QProgressBar::sizeHint();
}

void ProgressIndicator::paintEvent(QPaintEvent* event) {
    if (!m_spinning) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    // In a 20 by 20 widget the circle is 16 across, set in by 2 so that half of the 2.5 pen fits
    // outside it.
    const QRectF box((width() - side) / 2.0 + 2, (height() - side) / 2.0 + 2, side - 4, side - 4);
    QColor track = palette().color(QPalette::Mid);
    track.setAlphaF(0.35f);
    painter.setPen(QPen(track, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(box);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
    // makes the 100 degree arc turn clockwise as the angle grows.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

namespace {

// The keyboard highlight is down as well, so that Return clicks it, but it is drawn as a
// focus ring (the style sheet's keyHighlight rules), not as a press.
void showKeyHighlight(QAbstractButton* button, bool on) {
    // A property that was never set reads as false, so clearing an untouched button costs no
    // restyling.
    if (button->property("keyHighlight").toBool() == on) {
        return;
    }
    button->setProperty("keyHighlight", on);
    // Style sheet rules that test a property are matched when the widget is polished, so a changed
    // property shows only after this pair of calls.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// Check boxes and the disclosure: buttons that keep a state of their own.
bool isToggle(const QWidget* button) {
    const auto* toggle = qobject_cast<const QAbstractButton*>(button);
    return toggle != nullptr && toggle->isCheckable();
}

}  // namespace

// A combo box does not derive from QAbstractButton and needs its own test. Null counts as no
// button.
bool isButton(const QObject* control) {
    return qobject_cast<const QAbstractButton*>(control) != nullptr ||
           qobject_cast<const QComboBox*>(control) != nullptr;
}

bool isTextField(const QObject* control) {
    return qobject_cast<const QLineEdit*>(control) != nullptr;
}

// The toggle test must come before the general button case, which would match toggles too and hold
// them down. Other widgets, a plain QComboBox among them, are left alone.
void highlight(QWidget* button, bool on) {
    if (auto* popUp = qobject_cast<PopUpButton*>(button)) {
        popUp->highlight(on);
    } else if (isToggle(button)) {
        // Drawn as a ring alone: a check box or disclosure held down looks pressed, not chosen.
        showKeyHighlight(static_cast<QAbstractButton*>(button), on);
    } else if (auto* pushButton = qobject_cast<QAbstractButton*>(button)) {
        pushButton->setDown(on);
        showKeyHighlight(pushButton, on);
    }
}

// For a push button this is its down state, so one held with the mouse counts as highlighted too.
bool isHighlighted(const QWidget* button) {
    if (const auto* popUp = qobject_cast<const PopUpButton*>(button)) {
        return popUp->isHighlighted();
    }
    if (isToggle(button)) {
        return button->property("keyHighlight").toBool();
    }
    const auto* pushButton = qobject_cast<const QAbstractButton*>(button);
    return pushButton != nullptr && pushButton->isDown();
}

void performClick(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The click's handler may delete the button; the guarded pointer then turns null and the
        // button is not touched again.
        const QPointer<QAbstractButton> clicked(button);
        button->click();
        if (clicked) {
            // A click ends a push button's highlight, as it ends a press; a check box or the
            // disclosure keeps its ring, so that the keyboard user still sees where they are.
            if (!isToggle(clicked)) {
                // If the handler highlighted the button again it is down once more, and the ring
                // stays.
                showKeyHighlight(clicked, clicked->isDown());
            }
        }
    } else if (auto* popUp = qobject_cast<QComboBox*>(control)) {
        popUp->showPopup();
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        field->setFocus(Qt::MouseFocusReason);
    }
}

void setTransparent(QWidget* control, bool transparent) {
    if (transparent == isTransparent(control)) {
        return;
    }
    if (transparent) {
        // Zero opacity, unlike hide(), leaves the widget its space in the layout. The control owns
        // the effect.
        auto* effect = new QGraphicsOpacityEffect(control);
        effect->setOpacity(0.0);
        control->setGraphicsEffect(effect);
    } else {
        // Setting no effect also deletes the one installed before.
        control->setGraphicsEffect(nullptr);
    }
    control->setProperty("transparent", transparent);
}

bool isTransparent(const QWidget* control) {
    return control->property("transparent").toBool();
}

void setContentView(QWidget* box, QWidget* view) {
    auto* layout = qobject_cast<QVBoxLayout*>(box->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Deleting an item frees only the layout's entry: the previous widget stays a hidden child of
    // the box and can be shown again later. The view itself is not hidden if it was already the
    // content.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* previous = item->widget(); previous != nullptr && previous != view) {
            previous->hide();
        }
        delete item;
    }
    if (view != nullptr) {
        if (view->parentWidget() != box) {
            view->setParent(box);
        }
        layout->addWidget(view);
        // Needed because setParent() hides a widget, and because a view replaced earlier was
        // hidden above.
        view->show();
    }
}

}  // namespace ui
