#include "platform/qt/QtPlatform.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#ifdef ORVELLA_WITH_XCB
#include <xcb/xcb.h>
#endif

namespace qtserver {

namespace {

// A variable set to an empty string counts as not set.
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// libwayland-client, opened only when a Wayland display is to be asked: on
// an X11 desktop the program then never maps it (and the two libraries it
// pulls in) before its window shows. On Wayland, Qt's platform plugin loads
// it anyway.
struct WaylandClient {
  using Connect = void* (*)(const char*);
  using Disconnect = void (*)(void*);
  void* library = nullptr;
  Connect connect = nullptr;
  Disconnect disconnect = nullptr;

  static const WaylandClient& Get() {
    static const WaylandClient client = [] {
      WaylandClient c;
      c.library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
      if (c.library != nullptr) {
        c.connect = reinterpret_cast<Connect>(dlsym(c.library, "wl_display_connect"));
        c.disconnect = reinterpret_cast<Disconnect>(dlsym(c.library, "wl_display_disconnect"));
        if (c.connect == nullptr || c.disconnect == nullptr) c.connect = nullptr;
      }
      return c;
    }();
    return client;
  }
};

}  // namespace

// The connections of a check, closed with it.
struct DisplayCheck::Held {
#ifdef ORVELLA_WITH_XCB
  xcb_connection_t* x = nullptr;
#endif
  void* wayland = nullptr;  // a wl_display
  ~Held() {
#ifdef ORVELLA_WITH_XCB
    if (x != nullptr) xcb_disconnect(x);
#endif
    if (wayland != nullptr) WaylandClient::Get().disconnect(wayland);
  }
};

namespace {

// Without the library the display is not asked: Qt finds out.
bool XDisplayAnswers(const char* display, DisplayCheck::Held& held) {
#ifdef ORVELLA_WITH_XCB
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
  // failed connection still has to be disconnected.
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return false;
  }
  held.x = connection;
#else
  (void)display, (void)held;
#endif
  return true;
}

// Without the library the display is not asked either.
bool WaylandDisplayAnswers(const char* display, DisplayCheck::Held& held) {
  const WaylandClient& client = WaylandClient::Get();
  if (client.connect == nullptr) return true;
  void* connection = client.connect(display);
  if (connection == nullptr) return false;
  held.wayland = connection;
  return true;
}

// Returns an empty string at the first usable entry, otherwise one message with the reason for
// each entry that failed. For "wayland-egl;xcb:x" it tries Wayland first, then "xcb" with its
// argument cut off.
std::string Probe(std::string_view platforms, const char* display, const char* waylandDisplay,
                  DisplayCheck::Held& held) {
  if (platforms.empty()) platforms = "xcb";
  std::string problem;
  while (!platforms.empty()) {
    const std::size_t semicolon = platforms.find(';');
    std::string_view name = platforms.substr(0, semicolon);
    platforms.remove_prefix(semicolon == std::string_view::npos ? platforms.size() : semicolon + 1);
    name = name.substr(0, name.find(':'));  // "name:arguments"
    std::string why;
    if (name == "xcb") {
      if (XDisplayAnswers(IsSet(display) ? display : nullptr, held)) return {};
      why = IsSet(display) ? "cannot connect to the X display " + std::string(display) : "DISPLAY is not set";
    } else if (name.starts_with("wayland")) {
      if (WaylandDisplayAnswers(IsSet(waylandDisplay) ? waylandDisplay : nullptr, held)) return {};
      why = IsSet(waylandDisplay) ? "cannot connect to the Wayland display " + std::string(waylandDisplay)
                                  : "WAYLAND_DISPLAY is not set";
    } else if (!name.empty()) {
      // A plugin not known here ends the search as usable, even after others in the list have
      // failed.
      return {};
    }
    if (!why.empty()) problem += (problem.empty() ? "" : ", ") + why;
  }
  return "no display to show the window on (" + problem + ")";
}

}  // namespace

// Without a Wayland display, or with another plugin asked for, nothing changes. With both displays
// "xcb" wins, even over an explicit "wayland". With Wayland alone, an explicit value stays and
// only the warning is set.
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
  // Overwrites a value already there, which is what moves an explicit "wayland" to "xcb".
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

std::string DisplayProblemFor(std::string_view platforms, const char* display, const char* waylandDisplay) {
  DisplayCheck::Held held;
  return Probe(platforms, display, waylandDisplay, held);
}

DisplayCheck::DisplayCheck(const std::vector<std::string>& toolkitArgs) : held_(new Held) {
  // Has to come first, as it may change the QT_QPA_PLATFORM read next.
  PreparePlatform();
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  // Stops one short of the end, so an option without a value is ignored. An option overrides the
  // environment, and a later one overrides an earlier one.
  for (std::size_t i = 0; i + 1 < toolkitArgs.size(); ++i) {
    std::string_view arg = toolkitArgs[i];
    // "--platform" is taken like "-platform".
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (arg == "-platform") platform = toolkitArgs[i + 1].c_str();
    if (arg == "-display") display = toolkitArgs[i + 1].c_str();
  }
  problem_ = Probe(platform != nullptr ? platform : "", display, std::getenv("WAYLAND_DISPLAY"), *held_);
}

DisplayCheck::~DisplayCheck() { delete held_; }

}  // namespace qtserver
