// Which Qt platform plugin the desktop server runs on.
//
// On a Wayland session a client cannot place its own top-level window or keep
// it above the others, so the server runs on XWayland (Qt's "xcb" plugin)
// whenever an X display is there. Without XWayland it runs on Wayland anyway
// (Qt's "wayland" plugin) and says once, on standard error, that placement is
// unavailable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Why the desktop server could not reach a display, or empty when it can:
// the platform plugins of `platforms` (Qt's list, "a;b"; empty: Qt's default,
// xcb) are tried in turn, xcb by connecting to the X display `display`,
// wayland by connecting to the Wayland display `waylandDisplay` (null: the
// environment's, as the plugins have it); any other plugin (offscreen, vnc,
// ...) is left to Qt. Qt itself ends the process with an abort when its
// plugin finds no display, which is why this asks first.
std::string DisplayProblemFor(std::string_view platforms, const char* display, const char* waylandDisplay);

// The same for this process: PreparePlatform applied, then the environment
// and the toolkit's options of the command line (-platform, -display: one
// argument each, its value the next). The connection that answered is held
// until the check is destroyed: an X server with no other client resets when
// its last one leaves, and would refuse Qt's connection meanwhile. So keep
// the check until the desktop server exists.
class DisplayCheck {
 public:
  explicit DisplayCheck(const std::vector<std::string>& toolkitArgs);
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // Empty when a display answered.
  const std::string& Problem() const { return problem_; }

  struct Held;

 private:
  std::string problem_;
  Held* held_;
};

}  // namespace qtserver
