// Which state a form's widget shows. The model keeps each form's own state
// in its record; while the application window is iconic (the main form was
// minimized), every visible form is minimized with it, and when it is
// restored the forms return to their own states.
#pragma once

#include "platform/win/Window.h"

namespace qtserver {

// True while the application window is iconic.
bool ApplicationIconic();

// The state (SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED) that a
// visible form with this record shows on the desktop.
int ShownState(const win::WindowInfo& form);

}  // namespace qtserver
