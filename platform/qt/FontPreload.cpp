#include "platform/qt/FontPreload.h"

#include <dlfcn.h>

#include <QGuiApplication>

#ifdef ORVELLA_WITH_XCB
#include <xcb/xcb.h>
#endif

namespace qtserver {

void LoadFontsWhileMapping() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
#ifdef ORVELLA_WITH_XCB
  // Qt sends its requests when its loop is next about to wait: sent now, the
  // X server and the window manager map the window while the fonts load.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 != nullptr && x11->connection() != nullptr) xcb_flush(x11->connection());
#endif
  // Fontconfig is the one Qt's font database has loaded: taken from there
  // rather than linked, so that the program's own list of libraries, which
  // every symbol lookup of the start walks, stays as it was. FcInit is what
  // that database calls first; it loads once for the process.
  void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (fontconfig == nullptr) return;  // a Qt without fontconfig
  using InitFunction = int (*)();
  if (auto init = reinterpret_cast<InitFunction>(dlsym(fontconfig, "FcInit"))) init();
  dlclose(fontconfig);
}

}  // namespace qtserver
