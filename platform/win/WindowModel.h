// Internal links between the parts of the window model (not for the
// program's code): the window table tells the message queue which handles
// are alive, and the queue holds the server pointer that both read.
#pragma once

#include "platform/win/WinTypes.h"

namespace win {
class WindowServer;
namespace detail {

// A window was made / destroyed: PostMessage accepts / refuses its handle,
// and queued messages for a destroyed window are dropped.
void WindowAdded(HWND hwnd);
void WindowRemoved(HWND hwnd);

void SetServerPointer(WindowServer* server);

}  // namespace detail
}  // namespace win
