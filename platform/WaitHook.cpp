#include "platform/WaitHook.h"

namespace platform {
namespace {

WaitHook& installed() {
    static WaitHook hook;
    return hook;
}

}  // namespace

void setWaitHook(WaitHook hook) {
    installed() = std::move(hook);
}

void runWaitHook() {
    if (installed()) {
        installed()();
    }
}

bool hasWaitHook() {
    return static_cast<bool>(installed());
}

}  // namespace platform
