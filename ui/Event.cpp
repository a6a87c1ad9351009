#include "ui/Event.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <map>

#include "ui/RunLoop.h"

namespace ui {
namespace {

std::optional<Event>& current() {
    static std::optional<Event> event;
    return event;
}

// Qt shows one key event to the window, then to the focus widget and each of its
// parents in turn; only the first of these deliveries is a new event. Key presses that
// a modal loop, a pop-up or a dialog takes are theirs, and never become the current
// event: the key poll would otherwise see the Escape that closed an alert once the alert
// is gone, or the Return that picked an entry of an open list once the list is closed.
class EventTracker final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            // An open list acts on Return and Escape when the window system offers the key
            // as a shortcut, and is closed by the time the key press itself arrives.
            if (keysAreTakenElsewhere()) {
                m_taken = KeyIdentity::of(*static_cast<QKeyEvent*>(event));
            }
        } else if (event->type() == QEvent::KeyRelease && event->spontaneous()) {
            const auto& keyEvent = *static_cast<QKeyEvent*>(event);
            m_released[keyEvent.nativeScanCode()] = keyEvent.timestamp();
        } else if (event->type() == QEvent::KeyPress && event->spontaneous() &&
                   !isLaterDelivery(receiver, event)) {
            m_lastEvent = event;
            m_lastReceiver = receiver;
            const auto& keyEvent = *static_cast<QKeyEvent*>(event);
            const bool taken = m_taken && *m_taken == KeyIdentity::of(keyEvent);
            m_taken.reset();
            // A held key repeats; only its first press acts, so that a held Return cannot
            // walk through the pages (and past the irreversible step) by itself.
            if (!taken && !isRepeat(keyEvent) && !keysAreTakenElsewhere() && !isForADialog(receiver)) {
                current() = eventFromKeyEvent(keyEvent, ++m_serial);
            }
        } else if (event == m_lastEvent) {
            m_lastReceiver = receiver;
        }
        return false;
    }

private:
    // Qt marks a repeat by the release and press pair that the X server sends for it; on
    // a busy machine the press may not be queued yet when Qt looks at the release, and
    // then neither is marked. The pair shares one timestamp, which no two presses of a
    // person's finger do.
    bool isRepeat(const QKeyEvent& press) const {
        if (press.isAutoRepeat()) {
            return true;
        }
        // Events made by a program rather than the window system carry no time.
        const auto released = m_released.find(press.nativeScanCode());
        return press.timestamp() != 0 && press.nativeScanCode() != 0 && released != m_released.end() &&
               press.timestamp() == released->second;
    }
    std::map<quint32, quint64> m_released;  // the last release of each key, by scan code

    struct KeyIdentity {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        bool operator==(const KeyIdentity&) const = default;
        static KeyIdentity of(const QKeyEvent& e) { return {e.key(), e.modifiers(), e.nativeScanCode()}; }
    };

    static bool keysAreTakenElsewhere() {
        return !inDefaultMode() || QApplication::activePopupWidget() != nullptr;
    }

    // A dialog (the About panel among them) handles its own Return and Escape; the wizard
    // behind it must not act on them as well, whichever window is in front once the
    // dialog has closed.
    static bool isForADialog(QObject* receiver) {
        QWidget* target = qobject_cast<QWidget*>(receiver);
        if (auto* window = qobject_cast<QWindow*>(receiver)) {
            target = nullptr;
            for (QWidget* topLevel : QApplication::topLevelWidgets()) {
                if (topLevel->windowHandle() == window) {
                    target = topLevel;
                }
            }
        }
        return target != nullptr && qobject_cast<QDialog*>(target->window()) != nullptr;
    }

    std::optional<KeyIdentity> m_taken;  // the next key press of this key is not ours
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

// Qt's text() has Control applied: Ctrl+M gives a carriage return, Ctrl+[ an escape and
// Ctrl+I a tab, which would pass for Return, Escape and Tab. The key's own character
// is what it produces without modifiers.
QString charactersIgnoringModifiers(const QKeyEvent& keyEvent) {
    const QString text = keyEvent.text();
    const bool controlText = !text.isEmpty() && (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f);
    const int key = keyEvent.key();
    const bool characterKey = key >= 0x20 && key < Qt::Key_Escape;  // Qt's own keys start at Escape
    if (controlText && characterKey) {
        const auto character = static_cast<char32_t>(key);
        return QString::fromUcs4(&character, 1).toLower();
    }
    return text.toLower();
}

}  // namespace

Event eventFromKeyEvent(const QKeyEvent& keyEvent, uint64_t serial) {
    Event event;
    event.serial = serial;
    event.type = kEventTypeKeyDown;
    switch (keyEvent.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event.charactersIgnoringModifiers = QString(QChar(kCharacterReturn));
            break;
        case Qt::Key_Escape:
            event.charactersIgnoringModifiers = QString(QChar(kCharacterEscape));
            break;
        case Qt::Key_Tab:
            event.charactersIgnoringModifiers = QString(QChar(kCharacterTab));
            event.keyCode = kKeyCodeTab;
            break;
        case Qt::Key_Backtab:
            event.charactersIgnoringModifiers = QString(QChar(kCharacterBackTab));
            event.keyCode = kKeyCodeTab;
            break;
        default:
            event.charactersIgnoringModifiers = charactersIgnoringModifiers(keyEvent);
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
