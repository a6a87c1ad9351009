// The controls the wizard's layouts use beyond Qt's own: a one-column matrix of radio
// cells with images, a pop-up list that can show a pressed look, and a progress
// indicator (bar or spinner) that is started and stopped; plus the few things done to any
// control: highlight without a click, click, and what kind of control it is.
#pragma once

#include <QComboBox>
#include <QPixmap>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace ui {

// A column of radio cells, each with an image and a title; one cell is selected. It
// takes no clicks: only the program selects.
class Matrix final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int numberOfRows READ numberOfRows WRITE setNumberOfRows)
    Q_PROPERTY(int rowHeight READ rowHeight WRITE setRowHeight)

public:
    struct Cell {
        QString title;
        QPixmap image;
    };

    explicit Matrix(QWidget* parent = nullptr);

    int numberOfRows() const { return static_cast<int>(m_cells.size()); }
    void setNumberOfRows(int rows);
    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);

    const std::vector<Cell>& cells() const { return m_cells; }
    void setCellTitle(size_t row, const QString& title);
    void setCellImage(size_t row, const QPixmap& image);
    // Selects the cell at `row` (column 0 is the only column); the others are deselected.
    void selectCellAtRow(int row, int column);
    int selectedRow() const { return m_selectedRow; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Cell> m_cells;
    int m_selectedRow = -1;
    int m_rowHeight = 36;
};

// A pop-up list; highlight() shows a pressed look without opening it.
class PopUpButton final : public QComboBox {
    Q_OBJECT

public:
    explicit PopUpButton(QWidget* parent = nullptr);

    void removeAllItems() { clear(); }
    void insertItemWithTitle(const QString& title, int index) { insertItem(index, title); }
    QString selectedItemTitle() const { return currentText(); }

    void highlight(bool on);
    bool isHighlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_highlighted = false;
};

// A bar, or with `spinning` a small turning circle. Indeterminate and animating, the bar
// shows activity without a value; both move on Qt's own timers, so they keep moving while
// the pump of non-input events runs.
class ProgressIndicator final : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool spinning READ isSpinning WRITE setSpinning)

public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    bool isSpinning() const { return m_spinning; }
    void setSpinning(bool spinning);
    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return m_indeterminate; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }
    // A determinate bar: `done` of `total` steps.
    void setProgress(int done, int total);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyRange();

    bool m_spinning = false;
    bool m_indeterminate = false;
    bool m_animating = false;
    int m_angle = 0;
    QTimer m_spinTimer;
};

// Buttons (push buttons, check boxes, pop-up lists) and text fields (line edits).
bool isButton(const QObject* control);
bool isTextField(const QObject* control);
// Shows or clears a button's pressed look without clicking it.
void highlight(QWidget* button, bool on);
bool isHighlighted(const QWidget* button);
// Clicks the control as the user would; its action has run when this returns.
void performClick(QWidget* control);

// A transparent control keeps its place and its state but draws nothing.
void setTransparent(QWidget* control, bool transparent);
bool isTransparent(const QWidget* control);

// Makes `view` the only content of `box` (a plain widget), hiding the previous one.
void setContentView(QWidget* box, QWidget* view);

}  // namespace ui
