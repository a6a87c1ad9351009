// What assistive technology is told about the wizard's own kinds of control. Buttons,
// check boxes, the disclosure and the pop-up list take no keyboard focus (the tab ring
// highlights them instead), so their accessible state carries the highlight as focus; a
// transparent control is invisible; a pop-up's name is its own, its entry is its value;
// the wizard's window is a window, not a filler.
#pragma once

namespace ui {

// Installs the interfaces for those controls. Idempotent; in effect for every control
// whose interface is made afterwards.
void installAccessibility();

}  // namespace ui
