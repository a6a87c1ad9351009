// Port: called again and again while the program waits for a privileged command, so that
// a window can keep painting. No user input may be handled inside it.
#pragma once

#include <functional>

namespace platform {

using WaitHook = std::function<void()>;

void setWaitHook(WaitHook hook);
// Runs the installed hook, if any.
void runWaitHook();
bool hasWaitHook();

}  // namespace platform
