#include "platform/qt/QtPlatform.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qtserver {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

PlatformChoice ChoosePlatform(const char* waylandDisplay, const char* display, const char* qpaPlatform) {
  PlatformChoice choice;
  if (!IsSet(waylandDisplay)) return choice;
  // "wayland", "wayland-egl", or a fallback list such as "wayland;xcb".
  bool wantsWayland = !IsSet(qpaPlatform) || std::string_view(qpaPlatform).starts_with("wayland");
  if (!wantsWayland) return choice;
  if (IsSet(display)) {
    choice.forcePlatform = "xcb";
  } else {
    // Unless asked for already, Qt would try X11 when the session does not
    // say it is Wayland's.
    if (!IsSet(qpaPlatform)) choice.forcePlatform = "wayland";
    choice.warnNoPlacement = true;
  }
  return choice;
}

void PreparePlatform() {
  PlatformChoice choice =
      ChoosePlatform(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
  if (!choice.forcePlatform.empty()) setenv("QT_QPA_PLATFORM", choice.forcePlatform.c_str(), 1);
  static bool warned = false;  // once per process, however many servers start
  if (choice.warnNoPlacement && !warned) {
    warned = true;
    std::fputs(
        "orvella: running on Wayland without XWayland: window placement and always-on-top are "
        "unavailable\n",
        stderr);
  }
}

}  // namespace qtserver
