// The window server: what shows the window model to a user. The model tells
// its server of every change (the calls of class WindowServer, made on the
// user-interface thread, after the record has changed), and the server
// reports what the user does with the Report* functions below, which turn
// each action into the message the target platform would send.
//
// The Report* calls run the window procedures at once, so they may change the
// model (and so call the server back) before they return: a server calls them
// from its own event handling, never from inside one of the calls below. The
// class library's procedures catch what their handlers raise; a Report* call
// lets through only what a plain procedure raises.
//
// A server keeps no state the model does not have: it may read any record
// with GetWindowInfo at any time. Two servers exist: platform/qt (a desktop)
// and platform/headless (tests). With no server set, changes go nowhere,
// message boxes answer IDOK and the message loop waits on the queue alone.
//
// The application's own hidden window (vcl's Application.Handle) is a
// Utility window; ApplicationWindow() names it. While the main form is
// minimized that window is the iconic one (ShowStateChanged with
// SW_SHOWMINIMIZED for it), and the main form's own record stays normal: a
// desktop server minimizes the main form's widget then, and restores it when
// the application window is restored.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "platform/win/Window.h"

namespace win {

class WindowServer {
 public:
  virtual ~WindowServer() = default;

  // ---- the model tells the server

  // A window record was made (Utility windows included; a server shows none
  // of them). Children are created after their parent.
  virtual void WindowCreated(const WindowInfo& info) = 0;
  // The record is gone, and its timers with it. A parent's children are
  // reported before it.
  virtual void WindowDestroyed(HWND hwnd) = 0;
  // The caption of a form, the text of a button, the whole text of a memo.
  virtual void TextChanged(HWND hwnd, const std::string& text) = 0;
  // New outer bounds (see Window.h for the coordinates).
  virtual void BoundsChanged(HWND hwnd, const RECT& bounds) = 0;
  // Shown or hidden, and the state: SW_SHOWNORMAL, SW_SHOWMINIMIZED or
  // SW_SHOWMAXIMIZED.
  virtual void ShowStateChanged(HWND hwnd, bool visible, int showState) = 0;
  virtual void AcceptDropsChanged(HWND hwnd, bool accept) = 0;
  virtual void FontChanged(HWND hwnd, const FontSpec& font) = 0;
  virtual void EnabledChanged(HWND /*hwnd*/, bool /*enabled*/) {}
  // The model's focus moved to `hwnd` (0: none).
  virtual void FocusChanged(HWND /*hwnd*/) {}
  // A top-level window is to come to the front.
  virtual void BringToFront(HWND hwnd) = 0;

  // List box entries and selection (-1: none).
  virtual void ListInserted(HWND hwnd, int index, const std::string& item) = 0;
  virtual void ListDeleted(HWND hwnd, int index) = 0;
  virtual void ListChanged(HWND hwnd, int index, const std::string& item) = 0;
  virtual void ListCleared(HWND hwnd) = 0;
  virtual void ListSelectionChanged(HWND hwnd, int index) = 0;
  // The tooltip of entry `index` is now `tip` (the entry's own text when no
  // tip of its own is set). A new entry's tip is its text.
  virtual void ListTipChanged(HWND /*hwnd*/, int /*index*/, const std::string& /*tip*/) {}

  // A track bar's range or thumb position changed (the position lies in the
  // range).
  virtual void TrackBarChanged(HWND /*hwnd*/, int /*minimum*/, int /*maximum*/, int /*position*/) {}

  // A timer of a window was set (or set again: its clock starts anew) or
  // killed. The server reports each time it comes due with ReportTimer.
  virtual void TimerSet(HWND /*hwnd*/, UINT /*id*/, UINT /*elapseMs*/) {}
  virtual void TimerKilled(HWND /*hwnd*/, UINT /*id*/) {}

  // Shows a popup menu at a screen point and returns at once; the user's
  // choice comes back through ReportMenuChoice(owner, id).
  virtual void PopupMenu(HWND owner, const std::vector<MenuEntry>& entries, POINT screenPoint) = 0;
  // Shows a modal dialog for choosing a file to open (see GetOpenFileName);
  // true with `path` set when the user chose one.
  virtual bool OpenFileDialog(HWND /*owner*/, const OpenFileRequest& /*request*/, std::string& /*path*/) {
    return false;
  }
  // Shows a modal dialog for choosing a file to save (see GetSaveFileName).
  virtual bool SaveFileDialog(HWND /*owner*/, const SaveFileRequest& /*request*/, std::string& /*path*/) {
    return false;
  }
  // Shows a modal message box and returns the answer (IDOK, IDCANCEL, ...).
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
  // Hands a URL or file to the desktop; true when it was taken.
  virtual bool OpenUrl(const std::string& url) = 0;

  // The screen's work area in screen coordinates.
  virtual RECT ScreenRect() const = 0;
  // The work areas of every screen, the primary one first.
  virtual std::vector<RECT> ScreenRects() const { return {ScreenRect()}; }

  // Runs `run` on the user-interface thread once a top-level window is on
  // screen (its first expose has been painted): work that should not delay
  // the first window waits for it. A server that shows nothing (and one
  // whose window is on screen already) runs it at once.
  // By value: a server keeps it until the window is on screen.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  virtual void WhenOnScreen(std::function<void()> run) { run(); }

  // ---- the message loop

  // Processes the server's pending events (each may call Report*). With
  // `wait`, first waits until there is an event or WakeUp is called.
  virtual void ProcessEvents(bool wait) = 0;
  // Ends a wait of ProcessEvents. Called from any thread (PostMessage).
  virtual void WakeUp() = 0;
};

// Chooses the server (nullptr: none). The windows that exist already are
// reported to it with WindowCreated, in creation order. The caller keeps
// ownership; set nullptr before destroying it.
void SetWindowServer(WindowServer* server);
WindowServer* GetWindowServer();

// The server's WhenOnScreen; without a server, `run` runs at once.
void RunWhenOnScreen(std::function<void()> run);

// The application's hidden window (0 until the application has made one).
HWND ApplicationWindow();
void SetApplicationWindow(HWND hwnd);

// ---- the server reports what the user did

// A click on a button: WM_COMMAND MAKEWPARAM(id, BN_CLICKED), lParam = the
// button, sent to its parent.
void ReportClick(HWND button);
// The user selected entry `index` of a list box (-1: none): the selection
// changes, then WM_COMMAND MAKEWPARAM(id, LBN_SELCHANGE) goes to its parent.
void ReportSelect(HWND listBox, int index);
// A key went down or up while `hwnd` had the focus (0: the model's focus
// window): WM_KEYDOWN / WM_KEYUP with the virtual key in wParam. `modifiers`
// is a set of MOD_*_KEY, readable with GetKeyModifiers while it is handled.
// True when the window took the key for itself (its procedure answered
// nonzero): the server then gives it to nothing else.
bool ReportKeyDown(HWND hwnd, WORD virtualKey, UINT modifiers = 0);
bool ReportKeyUp(HWND hwnd, WORD virtualKey, UINT modifiers = 0);
// The user moved a track bar's thumb to `position` (clamped into the
// range): the record takes it, then WM_HSCROLL goes to the parent with
// TB_THUMBTRACK while `ended` is false (the thumb is still held) and with
// TB_ENDTRACK once the move is complete.
void ReportTrackBarScroll(HWND trackBar, int position, bool ended);
// A timer came due: WM_TIMER with its id, sent to its window. Nothing
// happens for a timer that is no longer set.
void ReportTimer(HWND hwnd, UINT id);
// The user edited a memo: its text becomes `text`, then WM_COMMAND
// MAKEWPARAM(id, EN_CHANGE) goes to its parent.
void ReportTextEdited(HWND memo, const std::string& text);
// The user moved or resized a top-level window to these outer bounds: as
// MoveWindow (WM_MOVE, WM_SIZE).
void ReportMoveResize(HWND hwnd, const RECT& bounds);
// The user minimized (SW_SHOWMINIMIZED), maximized (SW_SHOWMAXIMIZED) or
// restored (SW_SHOWNORMAL) a window: WM_SYSCOMMAND SC_MINIMIZE, SC_MAXIMIZE or
// SC_RESTORE.
void ReportShowState(HWND hwnd, int showState);
// The desktop gave a maximized top-level window these outer bounds (its
// client area as the desktop sized it, plus the frame insets of its style):
// the record takes them and WM_SIZE SIZE_MAXIMIZED follows, so that what the
// window lays out fills what the desktop shows. Nothing happens for a window
// that is not maximized.
void ReportMaximizedBounds(HWND hwnd, const RECT& bounds);
// The user asked to close a window (its close box): WM_CLOSE.
void ReportClose(HWND hwnd);
// The user gave the focus to `hwnd`: SetFocus.
void ReportFocus(HWND hwnd);
// The user asked for the context menu of `hwnd` at `screenPoint`:
// WM_CONTEXTMENU. True when the window showed a menu of its own.
bool ReportContextMenu(HWND hwnd, POINT screenPoint);
// The user chose an entry of a popup menu shown for `owner`: WM_COMMAND
// MAKEWPARAM(id, 0), lParam 0, sent to `owner`.
void ReportMenuChoice(HWND owner, UINT id);
// The user dropped paths at a point in client coordinates of `hwnd`: see
// DeliverDrop (Drop.h). False when the window does not accept drops.
bool ReportDrop(HWND hwnd, const std::vector<std::string>& paths, POINT clientPoint);

}  // namespace win
