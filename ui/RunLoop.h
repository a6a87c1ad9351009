// Run-loop modes as the wizard expects them: our own timers and zero-delay performs
// belong to the default mode and wait while a modal loop (an alert, a dialog) or the
// pump of non-input events runs; Qt's own timers (repaints, animations) go on there.
#pragma once

#include <functional>

class QObject;

namespace ui {

// Marks a stretch of code that runs a loop outside the default mode. Nestable.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// True when no modal loop and no pump is running.
bool inDefaultMode();

// Runs `action` on a later pass of the main loop in the default mode, after the current
// handler has returned; dropped when `context` is destroyed first.
void performAfterDelay(QObject* context, std::function<void()> action);

// Handles the pending events that are not user input (paints, Qt's timers, window-system
// events other than input), so that a window busy on the main thread still repaints and
// its animations move. Clicks and keys wait in the queue.
void pumpNonInputEvents();

// The system alert sound.
void beep();

}  // namespace ui
