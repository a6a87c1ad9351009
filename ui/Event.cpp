#include "ui/Event.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "ui/RunLoop.h"

namespace ui {
namespace {

std::optional<Event>& current() {
    static std::optional<Event> event;
    return event;
}

// Qt shows one key event to the window, then to the focus widget and each of its
// parents in turn; only the first of these deliveries is a new event. Key presses that
// a modal loop or a pop-up takes are theirs, and never become the current event: the
// key poll would otherwise see the Escape that closed an alert once the alert is gone.
class EventTracker final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && event->spontaneous() && !isLaterDelivery(receiver, event)) {
            m_lastEvent = event;
            m_lastReceiver = receiver;
            if (inDefaultMode() && QApplication::activePopupWidget() == nullptr) {
                current() = eventFromKeyEvent(*static_cast<QKeyEvent*>(event), ++m_serial);
            }
        } else if (event == m_lastEvent) {
            m_lastReceiver = receiver;
        }
        return false;
    }

private:
    bool isLaterDelivery(QObject* receiver, QEvent* event) const {
        if (qobject_cast<QWindow*>(receiver) != nullptr) {
            return false;  // a window is always the first to see a key press
        }
        if (event != m_lastEvent || m_lastReceiver.isNull()) {
            return false;
        }
        if (qobject_cast<QWindow*>(m_lastReceiver.data()) != nullptr) {
            return true;  // the window hands it on to its focus widget
        }
        auto* widget = qobject_cast<QWidget*>(receiver);
        auto* previous = qobject_cast<QWidget*>(m_lastReceiver.data());
        return widget != nullptr && previous != nullptr &&
               (widget == previous || widget->isAncestorOf(previous));
    }

    const QEvent* m_lastEvent = nullptr;  // compared only, never read
    QPointer<QObject> m_lastReceiver;
    uint64_t m_serial = 0;
};

}  // namespace

Event eventFromKeyEvent(const QKeyEvent& keyEvent, uint64_t serial) {
    Event event;
    event.serial = serial;
    event.type = kEventTypeKeyDown;
    switch (keyEvent.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event.charactersIgnoringModifiers = QString(QChar(13));
            break;
        case Qt::Key_Escape:
            event.charactersIgnoringModifiers = QString(QChar(27));
            break;
        case Qt::Key_Tab:
            event.charactersIgnoringModifiers = QString(QChar(9));
            event.keyCode = kKeyCodeTab;
            break;
        case Qt::Key_Backtab:
            event.charactersIgnoringModifiers = QString(QChar(25));
            event.keyCode = kKeyCodeTab;
            break;
        default:
            event.charactersIgnoringModifiers = keyEvent.text().toLower();
            event.keyCode = kKeyCodeOther;  // X key codes mean other keys here; none is the Tab key
            break;
    }
    if (keyEvent.modifiers().testFlag(Qt::ShiftModifier)) {
        event.modifierFlags |= kEventModifierFlagShift;
    }
    return event;
}

void installEventTracker() {
    static QPointer<EventTracker> tracker;
    if (tracker.isNull() && QCoreApplication::instance() != nullptr) {
        tracker = new EventTracker(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(tracker);
    }
}

std::optional<Event> currentEvent() {
    return current();
}

}  // namespace ui
