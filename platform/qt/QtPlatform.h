// Which Qt platform plugin the desktop server runs on.
//
// On a Wayland session a client cannot place its own top-level window or keep
// it above the others, so the server runs on XWayland (Qt's "xcb" plugin)
// whenever an X display is there. Without XWayland it runs on Wayland anyway
// (Qt's "wayland" plugin) and says once, on standard error, that placement is
// unavailable.
#pragma once

#include <string>

namespace qtserver {

struct PlatformChoice {
  std::string forcePlatform;  // value for QT_QPA_PLATFORM; empty: leave it as it is
  bool warnNoPlacement = false;
};

// The choice for these environment values (null: not set). An explicit
// QT_QPA_PLATFORM other than a Wayland one (offscreen, xcb, ...) is kept.
PlatformChoice ChoosePlatform(const char* waylandDisplay, const char* display, const char* qpaPlatform);

// Applies ChoosePlatform to the process environment. Call before the
// QApplication is created.
void PreparePlatform();

}  // namespace qtserver
