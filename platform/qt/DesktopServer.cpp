/*
 * Hides the concrete Qt server behind win::WindowServer; the caller owns the result.
 */
#include "platform/qt/DesktopServer.h"

#include "platform/qt/QtWindowServer.h"

namespace qtserver {

std::unique_ptr<win::WindowServer> MakeDesktopServer(int& argc, char** argv) {
  return std::make_unique<QtWindowServer>(argc, argv);
}

}  // namespace qtserver
