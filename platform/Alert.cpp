/*
 * Builds the whole alert as text, writes it to stderr in one go and returns without reading input;
 * alert() looks up the current services on each call.
 */
#include "platform/Alert.h"

#include <cstdio>

#include "platform/Services.h"

namespace platform {
namespace {

const char* styleName(AlertStyle style) {
    switch (style) {
        case AlertStyle::Critical:
            return "Critical";
        case AlertStyle::Informational:
            return "Note";
        case AlertStyle::Warning:
            break;
    }
    // Values outside the enumerators end here too.
    return "Warning";
}

}  // namespace

int TerminalAlert::runModal(const AlertRequest& request) {
    std::string text = std::string("[") + styleName(request.style) + "] " + request.messageText + "\n";
    if (!request.informativeText.empty()) {
        text += request.informativeText + "\n";
    }
    // Only the button being answered is shown: "OK", "Cancel" prints "[OK]". front() needs a
    // non-empty list.
    if (!request.buttons.empty()) {
        text += "[" + request.buttons.front() + "]\n";
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return kAlertFirstButtonReturn;
}

Alert& alert() {
    return *services()->alert;
}

}  // namespace platform
