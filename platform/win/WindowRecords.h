// Internal to the window model (WindowProcedures.cpp, WindowRecords.cpp,
// WindowPlacement.cpp, WindowListBox.cpp, WindowTrackBar.cpp): the
// current window table, a window's record by handle, and the window server.
// The program's code uses Window.h.
#pragma once

#include "platform/win/Context.h"
#include "platform/win/ContextState.h"
#include "platform/win/WindowServer.h"

namespace win::detail {

inline WindowTable& M() { return Context::Current().Windows(); }

// The record of `hwnd`; null for 0 and for a handle that is no window.
inline WindowRecord* Find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  auto& windows = M().windows;
  const auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : &it->second;
}

inline WindowServer* Server() { return GetWindowServer(); }

}  // namespace win::detail
