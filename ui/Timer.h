// Timers on the main run loop.
#pragma once

#include <functional>

namespace ui {

// Calls `action` every `intervalSeconds` (or once) on the main loop, for the rest of the
// program's life, in the default run-loop mode only (see RunLoop.h).
void scheduledTimer(double intervalSeconds, std::function<void()> action, bool repeats);

}  // namespace ui
