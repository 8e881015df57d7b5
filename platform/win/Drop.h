// Shell drops. A drop onto a window that accepts drops becomes an HDROP (the
// dropped paths in the order the user's desktop gave them, and the drop point
// in the window's client coordinates) and a WM_DROPFILES sent to the window
// with the HDROP as wParam. The window's procedure reads the drop with
// DragQueryFile and DragQueryPoint and releases it with DragFinish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

// An opaque drop handle; 0 is none. Values are never reused within a run.
using HDROP = std::uintptr_t;

// Registers (TRUE) or unregisters (FALSE) the window as a drop target. The
// window server is told, so that it offers drops to the window only while it
// accepts them.
void DragAcceptFiles(HWND hwnd, BOOL accept);

// True while the window accepts drops.
bool AcceptsDrops(HWND hwnd);

// index 0xFFFFFFFF: the number of paths. Otherwise, with `buffer` null: the
// length in bytes of path `index` (without its NUL). With a buffer: copies at
// most size - 1 bytes of the path and a NUL and returns the bytes copied (0 for
// an index past the end or an unknown handle).
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);

// The drop point in client coordinates of the window that received the drop;
// TRUE when it lies inside the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);

// Releases the drop.
void DragFinish(HDROP drop);

// For window servers: when `hwnd` accepts drops, makes an HDROP of `paths` and
// `clientPoint` and sends WM_DROPFILES to the window; returns whether it was
// delivered. Nothing happens for a window that does not accept drops or for
// an empty list.
bool DeliverDrop(HWND hwnd, const std::vector<std::string>& paths, POINT clientPoint);

// The number of drops delivered and not yet released with DragFinish (tests
// use it to see that every drop was finished).
int OpenDropCount();

}  // namespace win
