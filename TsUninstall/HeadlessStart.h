// The program's start without Qt: a run that never shows a window (a dry run, -silent with
// -exitstatus), and, where no display can be used, a silent run and the window mode's "no
// display" answer, are done by the executable itself, so that such a run loads no GUI
// library. Everything else goes to the wizard module (WizardModule.h).
#pragma once

// Whether the environment names no display at all: DISPLAY and WAYLAND_DISPLAY unset or
// empty, and QT_QPA_PLATFORM unset, empty or naming a plugin that needs one of them (xcb,
// wayland). Where this holds, ui::hasUsableDisplay() is false without probing anything.
bool environmentNamesNoDisplay();

// Whether the run can be done without the toolkit: its command line asks for no window, or
// the environment names no display. The command line decides first, so that no setting
// of QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY can make a windowless run load a platform
// plugin (one that aborts, or one that opens a port).
bool runsWithoutToolkit(int argc, char** argv);

// Keeps the process's arguments (platform::ProcessInfo), reads the command line (the
// password wiped at once) and runs it without a window. Returns the process's exit status.
int runHeadless(int argc, char** argv);
