// The desktop window server, as the program sees it: one call that puts the
// window model on the user's desktop. The program includes only this header,
// so it needs nothing of Qt; the server itself is QtWindowServer.h.
#pragma once

#include <memory>

#include "platform/win/WindowServer.h"

namespace qtserver {

// Makes the desktop server from the program's arguments (Qt takes the options
// it knows from them), or on the running QApplication when there is one. It
// is the model's window server until it is destroyed. When the environment
// asks for the start-up probe (StartupProbe.h), the probe is installed.
std::unique_ptr<win::WindowServer> MakeDesktopServer(int& argc, char** argv);

}  // namespace qtserver
