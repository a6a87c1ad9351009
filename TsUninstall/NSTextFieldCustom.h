// A text field that announces when it takes the keyboard focus (TEXTFIELDSELECTED, with
// the field as object), so that the wizard's tab ring can follow a click into it.
#pragma once

#include <QLineEdit>

class NSTextFieldCustom final : public QLineEdit {
    Q_OBJECT

public:
    explicit NSTextFieldCustom(QWidget* parent = nullptr);

    // Posts TEXTFIELDSELECTED and accepts the focus.
    bool becomeFirstResponder();

protected:
    void focusInEvent(QFocusEvent* event) override;
};
