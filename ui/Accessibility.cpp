/*
 * Supplies Qt with accessible interfaces for the wizard's window, buttons, check boxes and pop-up
 * lists. installAccessibility() registers a factory, which Qt calls with a class name and an
 * object when it needs an interface. The factory picks a role by that name, and for controls the
 * resulting object answers from the live widget at each query, so it keeps no copy that could go
 * stale.
 */
#include "ui/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "ui/Controls.h"
#include "ui/Window.h"

namespace ui {
namespace {

// Removes each "&" that is not followed by another: "&Next" becomes "Next", and "A && B" becomes
// "A & B", as the button draws it.
QString withoutMnemonic(QString text) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// A control that the ring highlights rather than focuses.
class RingControlAccessible final : public QAccessibleWidget {
public:
    RingControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.focusable = true;
        st.focused = isHighlighted(widget()) || widget()->hasFocus();
        // Has to follow the lines above, since it takes back the focusable flag they set.
        if (isTransparent(widget())) {
            st.invisible = true;
            st.focusable = false;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            // A highlighted button is not reported as pressed, even while it is down.
            st.pressed = button->isDown() && !isHighlighted(button);
            if (qobject_cast<QCheckBox*>(button) != nullptr) {
                st.checkable = true;
                st.checked = button->isChecked();
            } else if (qobject_cast<QToolButton*>(button) != nullptr && button->isCheckable()) {
                // The disclosure: open or closed, as an expander says it.
                st.expandable = true;
                st.expanded = button->isChecked();
                st.collapsed = !button->isChecked();
            }
        }
        if (auto* popUp = qobject_cast<QComboBox*>(widget())) {
            st.hasPopup = true;
            st.expandable = true;
            // Read from the list's visibility, so the answer follows the pop-up as it opens and
            // closes.
            st.expanded = popUp->view()->isVisible();
            st.collapsed = !st.expanded;
        }
        return st;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // A name set on the widget wins over a button's own text. A pop-up without one goes on
            // to the base class, and its current entry is reported as the value.
            if (!widget()->accessibleName().isEmpty()) {
                return widget()->accessibleName();
            }
            if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
                return withoutMnemonic(button->text());
            }
        }
        if (t == QAccessible::Value) {
            if (auto* popUp = qobject_cast<QComboBox*>(widget())) {
                return popUp->currentText();
            }
        }
        return QAccessibleWidget::text(t);
    }

    // The pop-up's list is its one child, as assistive technology expects of a combo box.
    int childCount() const override { return popUpList() != nullptr ? 1 : QAccessibleWidget::childCount(); }
    // childCount(), child() and indexOfChild() must agree: for a pop-up, index 0 is the list and
    // maps back to 0, any other index gives null, and any other object gives -1.
    QAccessibleInterface* child(int index) const override {
        if (QAbstractItemView* list = popUpList()) {
            return index == 0 ? QAccessible::queryAccessibleInterface(list) : nullptr;
        }
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (QAbstractItemView* list = popUpList()) {
            return child != nullptr && child->object() == list ? 0 : -1;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    // Also the gate for doAction(): a disabled or transparent control offers no action, so a
    // request to press it does nothing.
    QStringList actionNames() const override {
        if (!widget()->isEnabled() || isTransparent(widget())) {
            return {};
        }
        if (qobject_cast<QComboBox*>(widget()) != nullptr) {
            return {showMenuAction()};
        }
        // Tested before the general case because a check box is a button too and would otherwise
        // offer press, not toggle.
        if (qobject_cast<QCheckBox*>(widget()) != nullptr) {
            return {toggleAction()};
        }
        return {pressAction()};
    }

    void doAction(const QString& actionName) override {
        if (!actionNames().contains(actionName)) {
            return;
        }
        if (auto* popUp = qobject_cast<QComboBox*>(widget())) {
            popUp->showPopup();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
            // click() acts as a user's click does, so it serves both actions: it toggles a check
            // box and emits the signals the wizard listens to.
            button->click();
        }
    }

private:
    // Null for anything but a pop-up, which sends the three child methods to the base class.
    QAbstractItemView* popUpList() const {
        auto* popUp = qobject_cast<QComboBox*>(widget());
        return popUp != nullptr ? popUp->view() : nullptr;
    }
};

// Names are compared exactly, but Qt retries with each base class name after a null, so a subclass
// of QPushButton still arrives here as "QPushButton". Null for all names leaves the object to Qt's
// own interfaces. Qt takes ownership of what is returned.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (className == QLatin1String("ui::Window")) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    // Needs its own name here: a plain QComboBox is not matched and keeps Qt's interface.
    if (className == QLatin1String("ui::PopUpButton")) {
        return new RingControlAccessible(widget, QAccessible::ComboBox);
    }
    if (className == QLatin1String("QCheckBox")) {
        return new RingControlAccessible(widget, QAccessible::CheckBox);
    }
    if (className == QLatin1String("QPushButton") || className == QLatin1String("QToolButton")) {
        return new RingControlAccessible(widget, QAccessible::PushButton);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static bool installed = false;
    if (!installed) {
        // Never cleared, so the factory is handed over once in the life of the process.
        installed = true;
        QAccessible::installFactory(makeInterface);
    }
}

}  // namespace ui
