// Application start, run loop and termination on Qt: creates the application object
// (a widget application when a display can be used, a core one otherwise) and the
// delegate, tells the delegate when launching has finished, and runs the event loop until
// the application is terminated.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace ui {

class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    // The process's exit status once the run loop has ended.
    virtual int exitStatus() const { return 0; }
};

using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;

// Keeps the process's own arguments (platform::ProcessInfo) before Qt sees them; Qt gets
// the program name alone. Returns the process exit status: the delegate's.
int ApplicationMain(int argc, char** argv, const DelegateFactory& makeDelegate);

// The style every window of the program has (ApplicationMain sets it): icons made when
// first drawn, and dialogs with the wizard's button order and no stock icons.
void installApplicationStyle();

class Application {
public:
    // Whether the application runs with widgets (a usable display was found).
    static bool hasDisplay();
    // Whether this run may open a window of its own (a dialog, an alert): the one place
    // that decides it.
    static bool mayOpenWindow();
    // Ends the event loop; the program quits once the current handler returns. Goes
    // through the services in force (platform/Services.h), where ApplicationMain puts it.
    static void terminate();

    // The window that takes key presses (null when none of ours is active), and the main
    // window: the last of our windows that was active, while the application is active
    // and that window is visible (a dialog or panel in front is key but not main).
    static QWidget* keyWindow();
    static Window* mainWindow();
    static void noteMainWindow(Window* window);
};

}  // namespace ui
