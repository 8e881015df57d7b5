// The window model: every window of the program is a record in a table, and
// this table is the truth that the window servers (platform/qt on a desktop,
// platform/headless in tests) show and report user actions to.
//
// A record holds the handle (a number never reused within a run), the class,
// the parent, the style bits, the text (a caption, or a memo's contents), the
// bounds, the placement, visibility and minimized/maximized state, the
// drop-accept flag, a list box's items and selection, the font, and the slot
// of the window's current window procedure.
//
// A window procedure is an opaque value (WNDPROC). MakeObjectInstance binds a
// callable to a new value; GetWindowLong/SetWindowLong with GWL_WNDPROC read
// and swap a window's slot; CallWindowProc calls a value; DefWindowProc ends
// every chain. A chain of replaced procedures is made by the procedures
// themselves: each remembers the value it replaced and calls it.
//
// Coordinates: a top-level window's bounds are its outer rectangle (frame
// included) in screen coordinates; a child's bounds are relative to its
// parent's client area. The client area of a top-level window is its outer
// rectangle less the frame insets of its style (FrameInsets).
//
// Everything here runs on the user-interface thread, except PostMessage
// (Messages.h), which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Messages.h"
#include "platform/win/WinTypes.h"

namespace win {

// ---------------------------------------------------------------- procedures

// An opaque window procedure value; 0 is none. Values are never reused.
using WNDPROC = LONG;

// Binds `method` to a new window procedure value. Called through the value,
// it receives the message record with Result preset to 0 and the value
// returns Message.Result. (The method knows its window itself, as a
// component's hook does.)
WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method);

// Binds a plain procedure that also receives the window handle.
WNDPROC MakeWindowProc(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> proc);

// Releases a value made by MakeObjectInstance or MakeWindowProc. A window
// whose slot still names a released value gets DefWindowProc for it.
void FreeObjectInstance(WNDPROC proc);

// True while `proc` names a value that has not been released.
bool IsWindowProc(WNDPROC proc);

// Calls `proc` for the message; an unknown or released value, or 0, is
// DefWindowProc.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The end of every chain. WM_CLOSE destroys the window; WM_SYSCOMMAND applies
// SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE and SC_CLOSE; everything else gives 0.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ------------------------------------------------------------- window longs

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

// GWL_WNDPROC: the window's current procedure; GWL_ID, GWL_STYLE,
// GWL_EXSTYLE: as stored. 0 for a window that does not exist.
LONG GetWindowLong(HWND hwnd, int index);

// Replaces the value and returns the previous one (0 when the window does not
// exist, and nothing changes then). Only GWL_WNDPROC and GWL_ID can be set;
// style changes are made by re-creating the window.
LONG SetWindowLong(HWND hwnd, int index, LONG value);

// ------------------------------------------------------------------- styles

constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;  // shown as soon as it is created
constexpr DWORD WS_CAPTION = 0x00C00000;  // a top-level window with a caption bar
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;  // the user can resize it
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr DWORD WS_EX_TOPMOST = 0x00000008;      // always on top
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;  // mirrors DragAcceptFiles
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;   // thin caption, no task bar entry

// Memo (multi-line edit) styles. A memo wraps long lines at its width unless
// ES_AUTOHSCROLL or WS_HSCROLL is set.
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

// Static (label) styles: the text's alignment; left without either.
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;

// ------------------------------------------------------------------ classes

enum class WindowClass {
  Form,      // a top-level window with a frame (a form)
  Button,    // a push button; a click sends WM_COMMAND BN_CLICKED to the parent
  ListBox,   // a single-selection list; a user selection sends LBN_SELCHANGE
  Memo,      // a multi-line text box; its text is the window text
  Utility,   // a hidden window that only receives messages (AllocateHWnd)
  TrackBar,  // a horizontal slider over a range; the user's moves send WM_HSCROLL to the parent
  Static,    // a line of text the user cannot change (a label); its text is the window text
};

// The font a window asks for. `height` is the character height in pixels;
// `charset` 128 is Shift-JIS, 1 the default set. A server that lacks the face
// falls back to an installed Japanese face.
struct FontSpec {
  std::string name;
  int height = 12;
  int charset = 1;
  bool bold = false;
  bool italic = false;
  bool fixedPitch = false;
};

constexpr int SHIFTJIS_CHARSET = 128;
constexpr int DEFAULT_CHARSET = 1;

// What CreateWindow needs.
struct CreateParams {
  WindowClass windowClass = WindowClass::Utility;
  HWND parent = 0;    // 0: a top-level window
  std::string text;   // caption, button text, or a memo's initial text
  RECT bounds;        // outer rectangle, see the coordinates rule above
  DWORD style = 0;    // WS_*, ES_*
  DWORD exStyle = 0;  // WS_EX_*
  UINT id = 0;        // control id in WM_COMMAND
  WNDPROC proc = 0;   // the class's own procedure, first in the chain
  FontSpec font;
  int itemHeight = 0;  // a list box's item height in pixels (0: from the font)
};

// A snapshot of a window record, as a server needs it to show the window.
struct WindowInfo {
  HWND handle = 0;
  WindowClass windowClass = WindowClass::Utility;
  HWND parent = 0;
  UINT id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  RECT bounds;        // as CreateParams.bounds
  RECT normalBounds;  // the restored rectangle of a top-level window
  bool visible = false;
  int showState = 1;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
  bool enabled = true;
  bool acceptDrops = false;
  FontSpec font;
  int itemHeight = 0;
  std::vector<std::string> items;  // list box entries
  // A list box's tooltips, one per entry; "" shows the entry's own text.
  std::vector<std::string> tips;
  int selected = -1;                 // list box selection, -1 for none
  std::uint64_t entriesVersion = 0;  // see ListBoxEntriesVersion
  int rangeMin = 0;                  // a track bar's range and thumb position
  int rangeMax = 10;
  int position = 0;
};

// --------------------------------------------------------- creating windows

// Creates a record with a new handle, tells the server, sends WM_CREATE
// through `params.proc`, and shows the window when WS_VISIBLE is set.
// Returns 0 when `params.parent` is given but is not a window.
HWND CreateWindow(const CreateParams& params);

// Sends WM_DESTROY through the window's current chain (the window still
// exists while it is handled), destroys its child windows the same way, sends
// WM_NCDESTROY, then removes the record and tells the server. Messages still
// queued for it are dropped. FALSE when `hwnd` is not a window.
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);

// A hidden utility window whose procedure calls `method` (Result preset to 0,
// returned as the result); DeallocateHWnd destroys it and releases the
// procedure.
HWND AllocateHWnd(std::function<void(TMessage&)> method);
void DeallocateHWnd(HWND hwnd);

// A copy of the record; FALSE when `hwnd` is not a window.
BOOL GetWindowInfo(HWND hwnd, WindowInfo* info);

// The windows in creation order: all of them (parent 0 and `all`), or the
// children of `parent`.
std::vector<HWND> EnumWindows(HWND parent = 0, bool all = true);

HWND GetParent(HWND hwnd);

// ------------------------------------------------------------ text and font

BOOL SetWindowText(HWND hwnd, const std::string& text);
std::string GetWindowText(HWND hwnd);
void SetWindowFont(HWND hwnd, const FontSpec& font);

// The most text a memo holds, in bytes of UTF-8: 64 MiB (a 16 MiB file of a
// double-byte code page takes up to three times its size). SetWindowText with
// more on a memo fails (FALSE) and keeps the old text.
constexpr std::size_t kMemoTextLimit = 64u * 1024u * 1024u;

// ------------------------------------------------------------------- bounds

// Insets of the frame of a top-level window of this style: a captioned window
// with WS_THICKFRAME has 4 pixels left, right and bottom and 23 at the top; a
// captioned fixed window 3 and 22; a window without caption, and every child,
// none.
RECT FrameInsets(DWORD style, DWORD exStyle);

// Outer rectangle: screen coordinates for a top-level window, parent client
// coordinates for a child.
BOOL GetWindowBounds(HWND hwnd, RECT* rect);
// Outer rectangle in screen coordinates, for every window.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// The client area, at 0, 0.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);

// Moves and sizes the window (outer size). Sends WM_MOVE when the position
// changed and WM_SIZE when the size changed, then tells the server. For a
// minimized or maximized window only the restored rectangle changes.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height);

// The screen's work area, as the window server reports it.
RECT GetScreenRect();
// The work areas of every screen (the first is the primary one, the one
// GetScreenRect gives), and the smallest rectangle holding them all: the
// virtual desktop.
std::vector<RECT> GetScreenRects();
RECT GetVirtualScreenRect();

// Rectangle arithmetic that cannot overflow: sums and differences are taken
// in 64 bits and clamped to the range of LONG. RectWidth and RectHeight may be
// negative (a rectangle whose far edge lies before its near one).
LONG ClampToLong(long long value);
LONG RectWidth(const RECT& rect);
LONG RectHeight(const RECT& rect);
RECT MakeRect(LONG left, LONG top, LONG width, LONG height);  // right, bottom clamped

// A frame as a restored placement may put it, made reachable: a size larger
// than the virtual desktop (or below zero) is cut to it, and when the frame's
// title bar (its top `captionHeight` pixels, at least one) would not be shown
// whole by the screens together, the frame moves by the least distance onto
// the screen nearest to it (the one it overlaps most, else the closest).
RECT FitOnScreens(const RECT& frame, int captionHeight);

// ---------------------------------------------------- showing and placement

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Shows, hides, minimizes, maximizes or restores. Sends WM_SHOWWINDOW when
// visibility changes and WM_SIZE when the state changes the size (a maximized
// window covers the screen's work area). A window's first show also sends
// WM_MOVE and WM_SIZE with its bounds. Returns whether it was visible.
BOOL ShowWindow(HWND hwnd, int showCmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

constexpr UINT WPF_SETMINPOSITION = 1;

struct WINDOWPLACEMENT {
  UINT length = 44;
  UINT flags = 0;
  UINT showCmd = 0;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

// Fills the placement: showCmd SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or
// SW_SHOWNORMAL (also for a hidden window); the minimized and maximized
// positions (-1, -1 until set); the restored rectangle in screen coordinates.
// FALSE when `placement->length` is not 44 or the window does not exist.
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);

// Applies a placement: the restored rectangle always, the maximized position,
// the minimized position when WPF_SETMINPOSITION is set, then showCmd as
// ShowWindow does. SW_HIDE moves and sizes the window without showing it.
// The values are taken as they are (no test that they lie on a screen).
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// ------------------------------------------------------ focus and foreground

// The window that receives key messages; 0 for none. SetFocus sends
// WM_KILLFOCUS to the old and WM_SETFOCUS to the new one and returns the old.
HWND GetFocus();
HWND SetFocus(HWND hwnd);

// Brings a top-level window to the front (the server raises it).
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// Modifier keys held with the key that is being handled: the server reports
// them with each key.
constexpr UINT MOD_SHIFT_KEY = 1;
constexpr UINT MOD_ALT_KEY = 2;
constexpr UINT MOD_CONTROL_KEY = 4;
UINT GetKeyModifiers();

// ------------------------------------------------------------------ list box

// A list box's items and selection live in its record, their one holder while
// the window exists: the control reads them from there and the servers show
// what the record says. These change them and tell the server. An index
// outside the list is refused (FALSE) and nothing changes.
BOOL ListBoxInsert(HWND hwnd, int index, const std::string& item);  // index = count appends
BOOL ListBoxDelete(HWND hwnd, int index);
BOOL ListBoxSetItem(HWND hwnd, int index, const std::string& item);
BOOL ListBoxClear(HWND hwnd);
int ListBoxCount(HWND hwnd);
// Entry `index`; empty for an index outside the list.
std::string ListBoxGetItem(HWND hwnd, int index);
// The tooltip of entry `index`, shown when the pointer rests on it: the
// entry's own text until a tip is set ("" sets that default again). A tip
// belongs to its entry: it moves with inserts and deletes above it, and goes
// when the entry goes or is given another text (ListBoxSetItem with the same
// text keeps it). An index outside the list is refused (FALSE, "").
BOOL ListBoxSetTip(HWND hwnd, int index, const std::string& tip);
std::string ListBoxGetTip(HWND hwnd, int index);
// A number that is new after every change of the entries (an insert, a
// delete, a text put, a clear; not a tip or the selection) and unlike that of
// any other list box, so that a reader of many entries can tell that they are
// the ones it read before without reading them again. 0 for no list box.
std::uint64_t ListBoxEntriesVersion(HWND hwnd);

// The index rules of a single-selection list: the selected entry keeps its
// selection when an entry is inserted before it or deleted before it (the
// index moves with it), and deleting the selected entry leaves none
// selected. -1 is no selection.
int SelectionAfterInsert(int selected, int index);
int SelectionAfterDelete(int selected, int index);
// -1 clears the selection; an index outside 0..count-1 (other than -1) is
// refused and the selection kept.
BOOL ListBoxSetSelection(HWND hwnd, int index);
int ListBoxGetSelection(HWND hwnd);

// ----------------------------------------------------------------- track bar

// A track bar's range and thumb position live in its record. The range is
// taken as given (a maximum below the minimum is raised to it), and the
// position is always kept inside it: a new range moves the thumb into it, a
// position outside it is set to the nearer end. FALSE for a window that is
// no track bar. The server hears of every change.
BOOL TrackBarSetRange(HWND hwnd, int minimum, int maximum);
BOOL TrackBarSetPosition(HWND hwnd, int position);
int TrackBarGetPosition(HWND hwnd);

// -------------------------------------------------------------------- timers

// A timer of a window: WM_TIMER with wParam `id` is sent to `hwnd` each time
// it comes due, every `elapseMs` milliseconds (at least 10). Setting a timer
// with an id the window has already replaces it. The window server keeps the
// time: a desktop server runs a clock for each timer and reports it with
// ReportTimer; the headless server lets a test say when time has passed.
// Without a server timers never come due. A window's timers end with it.
// SetTimer returns `id`, or 0 when `hwnd` is not a window; KillTimer FALSE
// when there was no such timer.
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT id);
// The timer's period, or 0 when the window has no timer of that id.
UINT TimerInterval(HWND hwnd, UINT id);

// ---------------------------------------------------- popup menus and boxes

// One entry of a popup menu; a caption of "-" is a separator. An entry with
// children opens them as its submenu (its own id is never chosen).
struct MenuEntry {
  UINT id = 0;
  std::string caption;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuEntry> children;
  // One of a group of choices (the neighbouring radio entries): shown as a
  // radio button, checked when it is the one chosen.
  bool radio = false;
};

// Shows a popup menu with its top-left corner at `screenPoint` and returns at
// once. When the user chooses an entry, WM_COMMAND with MAKEWPARAM(id, 0) and
// lParam 0 is sent to `owner`; a menu closed without a choice sends nothing.
BOOL TrackPopupMenu(const std::vector<MenuEntry>& entries, POINT screenPoint, HWND owner);

// A file dialog for opening one existing file.
struct OpenFileRequest {
  std::string title;
  std::string folder;  // where the dialog starts; empty: the desktop's choice
  // Each filter: a label and its patterns separated by ";" ("*.sf2;*.sf3").
  std::vector<std::pair<std::string, std::string>> filters;
};

// Shows a modal dialog for choosing a file to open. True, with `path` the
// full path of the file, when the user chose one; false when the dialog was
// cancelled or no desktop can show one.
bool GetOpenFileName(HWND owner, const OpenFileRequest& request, std::string& path);

// A file dialog for choosing where to save a new file: the title, folder and
// filters as for opening, and the name the dialog proposes.
struct SaveFileRequest : OpenFileRequest {
  std::string fileName;   // without a folder; empty: none proposed
  std::string extension;  // added to a name typed without one ("wav"); empty: none
};

// Shows a modal dialog for choosing a file to save. True, with `path` the
// full path of the file (which may exist already: the dialog has asked the
// user whether to replace it), when the user chose one; false when the
// dialog was cancelled or no desktop can show one.
bool GetSaveFileName(HWND owner, const SaveFileRequest& request, std::string& path);

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message box through the server and returns the answer
// (IDOK when there is no server).
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

}  // namespace win
