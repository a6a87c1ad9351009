// Port: called again and again while the program waits for a privileged command, so that
// a window can keep painting. No user input may be handled inside it.
#pragma once

namespace platform {

// Runs the hook in force (Services.h), if one is installed.
void runWaitHook();
bool hasWaitHook();

}  // namespace platform
