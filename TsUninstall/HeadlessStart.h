// The program's start without Qt: where no display can be used, a silent run, a dry run
// and the window mode's "no display" answer are done by the executable itself, so that
// such a run loads no GUI library. Everything else goes to the wizard module
// (WizardModule.h).
#pragma once

// Whether the environment names no display at all: DISPLAY and WAYLAND_DISPLAY unset or
// empty, and QT_QPA_PLATFORM unset, empty or naming a plugin that needs one of them (xcb,
// wayland). Where this holds, ui::hasUsableDisplay() is false without probing anything.
bool environmentNamesNoDisplay();

// Keeps the process's arguments (platform::ProcessInfo), reads the command line (the
// password wiped at once) and runs it without a window. Returns the process's exit status.
int runHeadless(int argc, char** argv);
