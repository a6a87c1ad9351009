#include "TsUninstall/NSTextFieldCustom.h"

#include <QFocusEvent>

#include "ui/NotificationCenter.h"

NSTextFieldCustom::NSTextFieldCustom(QWidget* parent) : QLineEdit(parent) {}

bool NSTextFieldCustom::becomeFirstResponder() {
    ui::NotificationCenter::defaultCenter().postNotificationName("TEXTFIELDSELECTED", this);
    return true;
}

void NSTextFieldCustom::focusInEvent(QFocusEvent* event) {
    // The line edit still starts its own editing (cursor, input method), so typed text
    // arrives after a click as after Tab.
    QLineEdit::focusInEvent(event);
    // The focus coming back with the window, or after a pop-up closed, is the same first
    // responder as before, not a field newly taking the focus.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        becomeFirstResponder();
    }
}
