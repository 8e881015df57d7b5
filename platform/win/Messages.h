// Message numbers, notification codes and the message queue of the window
// model. The numbers keep their values on the target platform, so code that
// compares them (a hook that waits for WM_DESTROY, a posted WM_USER + 1) reads
// as it would there.
//
// The queue: PostMessage appends a message at the end (FIFO) from any thread
// and wakes the loop; GetMessage takes the first one, waiting for it while
// the window server processes its own events; DispatchMessage hands it to the
// current window procedure of its window. Messages for a window that has been
// destroyed in the meantime are dropped at dispatch.
#pragma once

#include "platform/win/WinTypes.h"

namespace win {

// Window messages (WM_DESTROY, WM_USER and WM_DROPFILES are in WinTypes.h).
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_MOVE = 0x0003;  // lParam: client origin x, y (MAKELPARAM)
constexpr UINT WM_SIZE = 0x0005;  // wParam SIZE_*, lParam: client width, height
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;   // wParam: the window that lost the focus
constexpr UINT WM_KILLFOCUS = 0x0008;  // wParam: the window that gets the focus
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_CLOSE = 0x0010;  // the user asks to close; DefWindowProc destroys
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;     // wParam: TRUE when shown, FALSE when hidden
constexpr UINT WM_GETMINMAXINFO = 0x0024;  // lParam: MINMAXINFO*, which the procedure may change
constexpr UINT WM_CONTEXTMENU = 0x007B;    // wParam: the window, lParam: screen x, y (MAKELPARAM, signed)
constexpr UINT WM_NCDESTROY = 0x0082;      // the last message a window receives
constexpr UINT WM_KEYDOWN = 0x0100;        // wParam: virtual key
constexpr UINT WM_KEYUP = 0x0101;          // wParam: virtual key
constexpr UINT WM_COMMAND = 0x0111;        // see below
constexpr UINT WM_SYSCOMMAND = 0x0112;     // wParam SC_*
constexpr UINT WM_TIMER = 0x0113;          // wParam: the timer's id (SetTimer)
constexpr UINT WM_HSCROLL = 0x0114;        // see below

// WM_COMMAND: wParam = MAKEWPARAM(control id or menu item id, notification
// code), lParam = the control's window (0 for a menu choice). It is sent to
// the control's parent window (the form), or to the popup menu's owner.
constexpr WORD BN_CLICKED = 0;      // a button was clicked by the user
constexpr WORD LBN_SELCHANGE = 1;   // the user changed a list box's selection
constexpr WORD EN_CHANGE = 0x0300;  // the user edited a memo's text

// WM_HSCROLL from a track bar: wParam = MAKEWPARAM(code, position), lParam =
// the track bar's window, sent to its parent. TB_THUMBTRACK while the user
// drags the thumb (the button still held), TB_ENDTRACK when the user's move
// is complete (the thumb released, a click on the track, a key).
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_ENDTRACK = 8;

// Keys: the procedures of a window answer WM_KEYDOWN and WM_KEYUP with 0 as
// usual; one that takes the key for itself (a handler swallowed it) answers
// nonzero, and a window server then gives the key to nothing else (a
// focused push button does not press itself on the space bar that a form
// took as its own command).

// WM_CONTEXTMENU: the user asked for a window's context menu (the right
// button, the menu key). A window that shows a menu of its own answers
// nonzero; otherwise the window server shows the control's standard menu
// (a memo's copy and select-all).

// WM_SYSCOMMAND codes: the user minimizes, maximizes, restores or closes a
// top-level window through its frame. DefWindowProc applies them.
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}
// Packs two signed 16-bit values (coordinates or sizes) into an LPARAM.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(static_cast<WORD>(lo)) |
                             (static_cast<std::uint32_t>(static_cast<WORD>(hi)) << 16));
}

// WM_GETMINMAXINFO: what a window server asks of a sizeable top-level window
// before it lets the user resize it. The procedure may raise ptMinTrackSize
// (outer width and height; 0, 0 when it says nothing) so that a frame drag
// stops there. DefWindowProc leaves it as it is.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// One queued message.
struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Runs the window's current procedure at once and returns its result; 0 when
// `hwnd` is not a window.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Appends a message to the queue and wakes the message loop. Safe from any
// thread. FALSE when `hwnd` is not a window (0 posts a message without a
// window, which GetMessage returns and DispatchMessage ignores).
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Asks the loop to end: GetMessage returns FALSE (with WM_QUIT and the code)
// once the messages queued before it have been taken.
void PostQuitMessage(int exitCode);

// Takes the first queued message into `msg`, waiting (and letting the window
// server process its events) until there is one. FALSE for WM_QUIT.
BOOL GetMessage(MSG* msg);

// Lets the window server process its pending events without waiting, then
// takes (remove) or looks at the first queued message. FALSE when the queue is
// empty. A WM_QUIT is returned as a message like any other.
BOOL PeekMessage(MSG* msg, bool remove);

// Hands a queued message to its window's current procedure; 0 and nothing
// done when the window is gone or the message has no window.
LRESULT DispatchMessage(const MSG& msg);

// GetMessage and DispatchMessage until WM_QUIT; returns the quit code.
int RunMessageLoop();

// Dispatches the messages queued so far, and those they post, but leaves a
// quit request to the message loop. A window server calls it from the loop
// of a modal dialog or message box, as the modal loops of the target
// platform dispatch posted messages: the end of a piece is then handled
// while a dialog is open.
void DispatchPostedMessages();

// The number of messages waiting in the queue (for tests and diagnostics).
int QueuedMessageCount();

}  // namespace win
