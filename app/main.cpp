// The program's entry: picks the window server, then runs the program.
#include <memory>

#include "app/Umain.h"

#ifdef ORVELLA_WITH_QT
#include "platform/qt/DesktopServer.h"
#else
#include "platform/headless/HeadlessServer.h"
#endif

int main(int argc, char** argv) {
#ifdef ORVELLA_WITH_QT
  std::unique_ptr<win::WindowServer> server = qtserver::MakeDesktopServer(argc, argv);
#else
  // Built without Qt: no desktop to show the windows on.
  (void)argc;
  (void)argv;
  headless::HeadlessServer server;
#endif
  const int code = OrvellaMain();
  win::SetWindowServer(nullptr);
  return code;
}
