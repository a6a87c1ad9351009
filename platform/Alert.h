// Port: a modal message with buttons. The wizard shows it as a dialog; without a display
// it is written to stderr. Whoever installs an implementation (Services.h) keeps it alive.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

constexpr int kAlertFirstButtonReturn = 1000;

struct AlertRequest {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // in the order added
    AlertStyle style = AlertStyle::Warning;
};

class Alert {
public:
    virtual ~Alert() = default;
    // Returns 1000 for the first button, 1001 for the second, and so on.
    virtual int runModal(const AlertRequest& request) = 0;
};

// Writes the alert to stderr and answers the first button at once.
class TerminalAlert final : public Alert {
public:
    int runModal(const AlertRequest& request) override;
};

// The alert in force (Services.h): the terminal one unless another is installed.
Alert& alert();

}  // namespace platform
