#include "ui/Window.h"

#include <QApplication>
#include <QCloseEvent>

#include "platform/Log.h"
#include "ui/Accessibility.h"
#include "ui/Application.h"
#include "ui/Nib.h"

namespace ui {

Window::Window(QWidget* parent) : QWidget(parent, Qt::Window) {
    installAccessibility();  // before any of its controls has an interface
}

Window::~Window() {
    emit destroying();
}

bool Window::makeFirstResponder(QWidget* responder) {
    if (responder == nullptr || responder == this) {
        if (QWidget* focused = focusWidget()) {
            focused->clearFocus();
        }
        return true;
    }
    if (responder->window() != this || responder->focusPolicy() == Qt::NoFocus) {
        return false;
    }
    responder->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget* Window::firstResponder() const {
    QWidget* focused = focusWidget();
    return focused != nullptr ? focused : const_cast<Window*>(this);
}

void Window::CloseButton::performClick() {
    if (m_window) {
        m_window->close();
    }
}

Window::CloseButton Window::standardWindowButton(int /*kind*/) {
    return CloseButton(this);
}

void Window::closeEvent(QCloseEvent* event) {
    if (m_delegate != nullptr && !m_delegate->windowShouldClose(this)) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_delegate != nullptr) {
        m_delegate->windowWillClose();
    }
}

bool Window::focusNextPrevChild(bool /*next*/) {
    return true;  // Tab is the program's: the key poll sees it, Qt moves nothing
}

void Window::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        Application::noteMainWindow(this);
    }
    QWidget::changeEvent(event);
}

WindowController::~WindowController() {
    delete m_window.data();
}

Window* WindowController::window() {
    if (!m_loaded) {
        m_loaded = true;
        QWidget* root = loadNibNamed(m_windowNibName, nullptr, nullptr);
        m_window = qobject_cast<Window*>(root);
        if (root != nullptr && m_window.isNull()) {
            platform::log("Error: the layout \"" + m_windowNibName + "\" holds no window");
            delete root;
        }
    }
    return m_window.data();
}

void WindowController::showWindow() {
    if (Window* shown = window()) {
        shown->show();
        // Showing lets word-wrapped texts and the menu bar ask for another layout pass,
        // posted for later; settled now, before the window is first exposed, the first frame
        // is the final one rather than one painted again straight after.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        shown->raise();
        shown->activateWindow();
        Application::noteMainWindow(shown);
    }
}

}  // namespace ui
