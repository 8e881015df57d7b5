#include "platform/qt/FontPreload.h"

#include <fontconfig/fontconfig.h>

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
  // What Qt's font database calls first; loaded once for the process.
  FcInit();
}

}  // namespace qtserver
