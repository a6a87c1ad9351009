// Whether a graphical display can be used, decided before any GUI object exists: the Qt
// platform plugin aborts the process when it cannot connect.
#pragma once

namespace ui {

// True for a non-X platform chosen through QT_QPA_PLATFORM (offscreen, ...), or when an X
// server named by DISPLAY accepts a connection, or when a Wayland socket is there.
// A connection made to find out stays open until releaseDisplayProbe().
bool hasUsableDisplay();

// Closes the probe's connection; call it once the application object has connected.
void releaseDisplayProbe();

}  // namespace ui
