/*
 * Reads the hook from services() at each call; the held pointer keeps it alive while it runs.
 */
#include "platform/WaitHook.h"

#include "platform/Services.h"

namespace platform {

void runWaitHook() {
    const std::shared_ptr<const Services> inForce = services();
    if (inForce->waitHook) {
        inForce->waitHook();
    }
}

bool hasWaitHook() {
    return static_cast<bool>(services()->waitHook);
}

}  // namespace platform
