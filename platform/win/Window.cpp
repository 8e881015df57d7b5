// The window table, window procedures and everything that reads or changes a
// window record. The queue of posted messages is in Messages.cpp; it learns of
// every window made and destroyed through the two calls in WindowModel.h.
#include "platform/win/Window.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/win/Context.h"
#include "platform/win/Drop.h"
#include "platform/win/WindowModel.h"
#include "platform/win/WindowServer.h"

namespace win {

namespace {

using Record = detail::WindowRecord;
using detail::ProcEntry;

// The table belongs to the current context and is looked up at each call, so no function here
// keeps state of its own.
detail::WindowTable& M() { return Context::Current().Windows(); }

// The pointer lasts only as long as the window. A message handler may destroy the window, so code
// that has sent a message finds the record again before it touches it.
Record* Find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  auto& windows = M().windows;
  const auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : &it->second;
}

// May be null. The records are changed whether or not there is a server, and each use tests the
// pointer first.
WindowServer* Server() { return GetWindowServer(); }

bool IsTopLevel(const Record& r) { return r.info.parent == 0; }

int Width(const RECT& r) { return RectWidth(r); }
int Height(const RECT& r) { return RectHeight(r); }

// An offset point, clamped.
POINT Offset(POINT p, long long dx, long long dy) {
  // dx and dy are 64-bit, so the sums cannot wrap before they are clamped.
  return POINT{ClampToLong(p.x + dx), ClampToLong(p.y + dy)};
}

// Client size of a record's window with these outer bounds.
void ClientSize(const Record& r, const RECT& bounds, int* w, int* h) {
  // A window smaller than its frame gets size 0, not a negative one: 6 wide with insets of 4 and 4
  // would be -2.
  const RECT in = FrameInsets(r.info.style, r.info.exStyle);
  *w = ClampToLong(std::max(0LL, 0LL + bounds.right - bounds.left - in.left - in.right));
  *h = ClampToLong(std::max(0LL, 0LL + bounds.bottom - bounds.top - in.top - in.bottom));
}

// Puts new outer bounds into the record, tells the server, then sends WM_MOVE
// and WM_SIZE for what changed. The server hears first, so that when a handler
// of WM_SIZE changes the size again the server's last word is the final size.
void ApplyBounds(HWND hwnd, const RECT& bounds, WPARAM sizeKind, bool forceSize) {
  Record* r = Find(hwnd);
  if (r == nullptr) return;
  const RECT old = r->info.bounds;
  r->info.bounds = bounds;
  const bool moved = old.left != bounds.left || old.top != bounds.top;
  const bool sized = Width(old) != Width(bounds) || Height(old) != Height(bounds);
  // forceSize is for a change of show state, where WM_SIZE must bring the new kind even if the
  // size stayed the same.
  if (!moved && !sized && !forceSize) return;
  int cw = 0;
  int ch = 0;
  ClientSize(*r, bounds, &cw, &ch);
  // Taken from the record before the server or a handler runs, since the record may be gone
  // afterwards.
  const RECT in = FrameInsets(r->info.style, r->info.exStyle);
  if (WindowServer* s = Server(); s != nullptr && (moved || sized)) s->BoundsChanged(hwnd, bounds);
  const POINT client = Offset(POINT{bounds.left, bounds.top}, in.left, in.top);
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
  // If the WM_MOVE handler destroyed the window, SendMessage finds no record and does nothing.
  if (sized || forceSize) SendMessage(hwnd, WM_SIZE, sizeKind, MAKELPARAM(cw, ch));
}

}  // namespace

// ---------------------------------------------------------------- procedures

WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method) {
  // Only `method` is set here, and only `proc` in MakeWindowProc; CallWindowProc tells the two
  // kinds apart by that. Both take their numbers from one counter, so a number names one entry of
  // either kind. The entry stays until FreeObjectInstance.
  auto entry = std::make_shared<ProcEntry>();
  entry->method = std::move(method);
  const WNDPROC id = M().nextProc++;
  M().procs.emplace(id, std::move(entry));
  return id;
}

WNDPROC MakeWindowProc(std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> proc) {
  auto entry = std::make_shared<ProcEntry>();
  entry->proc = std::move(proc);
  const WNDPROC id = M().nextProc++;
  M().procs.emplace(id, std::move(entry));
  return id;
}

// A call already running holds its own reference to the entry and ends normally. A window that
// still carries the number is served by DefWindowProc from then on.
void FreeObjectInstance(WNDPROC proc) { M().procs.erase(proc); }

bool IsWindowProc(WNDPROC proc) { return M().procs.count(proc) != 0; }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The copied pointer keeps the procedure alive while it runs, even when it frees its own number
  // or destroys its window.
  std::shared_ptr<ProcEntry> entry;
  if (const auto it = M().procs.find(proc); it != M().procs.end()) entry = it->second;
  // A number without an entry still gets default handling, so WM_CLOSE goes on destroying such a
  // window.
  if (!entry) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (entry->method) {
    TMessage message{msg, wParam, lParam, 0};
    entry->method(message);
    return message.Result;
  }
  return entry->proc(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  switch (msg) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are not part of it on the target platform and are masked
      // off: 0xF012 counts as 0xF010.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        // Goes by way of WM_CLOSE, so the window's own procedure can refuse or ask first; only the
        // default answer to WM_CLOSE destroys.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    default: return 0;
  }
}

// Calls the procedure directly and returns its result; the message queue takes no part. A missing
// window gives 0, which a procedure may return as well.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return 0;
  return CallWindowProc(r->proc, hwnd, msg, wParam, lParam);
}

// ------------------------------------------------------------- window longs

LONG GetWindowLong(HWND hwnd, int index) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return 0;
  // An unknown index gives 0 just as a missing window does, so 0 alone does not tell a failure.
  switch (index) {
    case GWL_WNDPROC: return r->proc;
    case GWL_ID: return static_cast<LONG>(r->info.id);
    case GWL_STYLE: return static_cast<LONG>(r->info.style);
    case GWL_EXSTYLE: return static_cast<LONG>(r->info.exStyle);
    default: return 0;
  }
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  Record* r = Find(hwnd);
  if (r == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: {
      const LONG old = r->proc;
      // The number is not checked. The old one is returned so that a replacing procedure can pass
      // messages on to it through CallWindowProc.
      r->proc = value;
      return old;
    }
    case GWL_ID: {
      const LONG old = static_cast<LONG>(r->info.id);
      r->info.id = static_cast<UINT>(value);
      return old;
    }
    // The styles can be read by GetWindowLong but not set here: they are kept in step with other
    // fields by ShowWindow and DragAcceptFiles.
    default: return 0;
  }
}

// --------------------------------------------------------- creating windows

HWND CreateWindow(const CreateParams& params) {
  // Checked before a handle is taken, so a failed call leaves the table as it was.
  if (params.parent != 0 && Find(params.parent) == nullptr) return 0;
  detail::WindowTable& m = M();
  const HWND hwnd = m.nextHandle++;
  Record r;
  r.proc = params.proc;
  WindowInfo& info = r.info;
  info.handle = hwnd;
  info.windowClass = params.windowClass;
  info.parent = params.parent;
  info.id = params.id;
  // The visible bit is held back for ShowWindow below, which sets it together with the `visible`
  // field. A window with a parent becomes WS_CHILD whatever the caller asked, and so has no frame.
  info.style = (params.style & ~WS_VISIBLE) | (params.parent != 0 ? WS_CHILD : 0);
  // Held back because only DragAcceptFiles sets this bit, along with acceptDrops and the word to
  // the server.
  info.exStyle = params.exStyle & ~WS_EX_ACCEPTFILES;
  info.text = params.text;
  info.bounds = params.bounds;
  info.normalBounds = params.bounds;
  info.font = params.font;
  info.itemHeight = params.itemHeight;
  // The record must be in the table before the calls below: the server is given it from there, and
  // WM_CREATE finds its procedure through it.
  m.windows.emplace(hwnd, std::move(r));
  detail::WindowAdded(hwnd);
  // Looked up anew, because `r` was moved into the table.
  if (WindowServer* s = Server()) s->WindowCreated(Find(hwnd)->info);
  SendMessage(hwnd, WM_CREATE, 0, 0);
  // The WM_CREATE handler may have destroyed the window already.
  if ((params.style & WS_VISIBLE) != 0 && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  Record* r = Find(hwnd);
  // A handler of WM_DESTROY or WM_NCDESTROY that calls DestroyWindow again for the same window
  // gets FALSE here instead of an endless recursion.
  if (r == nullptr || r->destroying) return FALSE;
  r->destroying = true;
  // The window hears WM_DESTROY before its children go and WM_NCDESTROY after them. Its record
  // stays until both are handled, so handlers can still read its text, bounds and id.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // EnumWindows returns a list of its own, so erasing children does not disturb the loop. A child
  // that another child's handler has destroyed meanwhile just gives FALSE.
  for (const HWND child : EnumWindows(hwnd, false)) DestroyWindow(child);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  detail::WindowTable& m = M();
  if (m.focus == hwnd) m.focus = 0;
  if (m.foreground == hwnd) m.foreground = 0;
  // Timers are ordered by window and then id, so those of one window lie together. For window 7
  // with timers 1 and 3 the loop starts at {7, 1}, erases two entries and stops at the first key
  // of another window.
  for (auto it = m.timers.lower_bound({hwnd, 0}); it != m.timers.end() && it->first.first == hwnd;)
    it = m.timers.erase(it);
  // From here on Find gives null, so the queue and the server are told of a window that is already
  // gone.
  m.windows.erase(hwnd);
  detail::WindowRemoved(hwnd);
  if (WindowServer* s = Server()) s->WindowDestroyed(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr ? TRUE : FALSE; }

HWND AllocateHWnd(std::function<void(TMessage&)> method) {
  const WNDPROC proc = MakeObjectInstance(std::move(method));
  CreateParams p;
  p.windowClass = WindowClass::Utility;
  p.proc = proc;
  // WM_CREATE reaches `method` inside this call, before the caller has the handle.
  const HWND hwnd = CreateWindow(p);
  // Remembered because the procedure was made here and the caller does not know its number;
  // DeallocateHWnd frees it.
  M().allocated[hwnd] = proc;
  return hwnd;
}

void DeallocateHWnd(HWND hwnd) {
  // Destroyed before the procedure is freed, so the method still receives WM_DESTROY and
  // WM_NCDESTROY. If the window was destroyed earlier, this does nothing and the procedure is
  // freed all the same.
  DestroyWindow(hwnd);
  auto& allocated = M().allocated;
  if (const auto it = allocated.find(hwnd); it != allocated.end()) {
    FreeObjectInstance(it->second);
    allocated.erase(it);
  }
}

BOOL GetWindowInfo(HWND hwnd, WindowInfo* info) {
  const Record* r = Find(hwnd);
  if (r == nullptr || info == nullptr) return FALSE;
  *info = r->info;
  return TRUE;
}

std::vector<HWND> EnumWindows(HWND parent, bool all) {
  std::vector<HWND> out;
  for (const auto& [hwnd, r] : M().windows) {
    // With parent 0, `all` chooses between every window and the top-level ones. With a real parent
    // `all` has no effect and the direct children are listed, not their descendants.
    if ((parent == 0 && all) || r.info.parent == parent) out.push_back(hwnd);
  }
  return out;
}

HWND GetParent(HWND hwnd) {
  const Record* r = Find(hwnd);
  return r == nullptr ? 0 : r->info.parent;
}

// ------------------------------------------------------------ text and font

BOOL SetWindowText(HWND hwnd, const std::string& text) {
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  // The limit counts bytes, not characters, and a longer text is refused whole rather than cut.
  if (r->info.windowClass == WindowClass::Memo && text.size() > kMemoTextLimit) return FALSE;
  // An unchanged text is a success, but the server is not bothered with it.
  if (r->info.text == text) return TRUE;
  r->info.text = text;
  if (WindowServer* s = Server()) s->TextChanged(hwnd, text);
  return TRUE;
}

std::string GetWindowText(HWND hwnd) {
  const Record* r = Find(hwnd);
  return r == nullptr ? std::string() : r->info.text;
}

void SetWindowFont(HWND hwnd, const FontSpec& font) {
  Record* r = Find(hwnd);
  if (r == nullptr) return;
  r->info.font = font;
  if (WindowServer* s = Server()) s->FontChanged(hwnd, font);
}

// ------------------------------------------------------------------- bounds

RECT FrameInsets(DWORD style, DWORD /*exStyle*/) {
  // WS_CAPTION is made of two bits, so the whole mask is compared; a window with just one of them
  // has no title bar.
  if ((style & WS_CHILD) != 0 || (style & WS_CAPTION) != WS_CAPTION) return RECT{};
  // The four numbers are thicknesses of the sides, not coordinates. A 200 by 100 window with this
  // frame has a client area of 200 - 8 = 192 by 100 - 27 = 73.
  if ((style & WS_THICKFRAME) != 0) return RECT{4, 23, 4, 4};
  return RECT{3, 22, 3, 3};
}

BOOL GetWindowBounds(HWND hwnd, RECT* rect) {
  const Record* r = Find(hwnd);
  if (r == nullptr || rect == nullptr) return FALSE;
  *rect = r->info.bounds;
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  const Record* r = Find(hwnd);
  if (r == nullptr || rect == nullptr) return FALSE;
  RECT b = r->info.bounds;
  // ClientToScreen calls GetWindowRect for the parent, so the two climb together to the top-level
  // window. A child at (10, 5) in a thick-framed window at (100, 100) comes out at 100 + 4 + 10 =
  // 114 and 100 + 23 + 5 = 128.
  if (!IsTopLevel(*r)) {
    POINT origin{0, 0};
    ClientToScreen(r->info.parent, &origin);
    b = RECT{ClampToLong(0LL + b.left + origin.x), ClampToLong(0LL + b.top + origin.y),
             ClampToLong(0LL + b.right + origin.x), ClampToLong(0LL + b.bottom + origin.y)};
  }
  *rect = b;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  const Record* r = Find(hwnd);
  if (r == nullptr || rect == nullptr) return FALSE;
  int w = 0;
  int h = 0;
  ClientSize(*r, r->info.bounds, &w, &h);
  *rect = RECT{0, 0, w, h};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  RECT outer;
  if (point == nullptr || !GetWindowRect(hwnd, &outer)) return FALSE;
  // Not null: GetWindowRect has just succeeded for this handle.
  const Record* r = Find(hwnd);
  const RECT in = FrameInsets(r->info.style, r->info.exStyle);
  *point = Offset(*point, 0LL + outer.left + in.left, 0LL + outer.top + in.top);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT origin{0, 0};
  // The screen position of client point (0, 0) is what has to be taken off.
  if (point == nullptr || !ClientToScreen(hwnd, &origin)) return FALSE;
  *point = Offset(*point, -1LL * origin.x, -1LL * origin.y);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height) {
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  const RECT bounds = MakeRect(x, y, width, height);
  const int state = r->info.showState;
  // A minimized or maximized window stays where it is. The new bounds are kept and used when
  // ShowWindow brings it back to the normal state.
  if (state != SW_SHOWNORMAL) {
    r->info.normalBounds = bounds;
    return TRUE;
  }
  // Stored before ApplyBounds, so that handlers of WM_MOVE and WM_SIZE already see the new normal
  // bounds.
  r->info.normalBounds = bounds;
  ApplyBounds(hwnd, bounds, SIZE_RESTORED, false);
  return TRUE;
}

void ReportMaximizedBounds(HWND hwnd, const RECT& bounds) {
  const Record* r = Find(hwnd);
  // A report that comes after the window has left the maximized state is dropped. normalBounds is
  // not touched, so restoring still finds the old place.
  if (r == nullptr || !IsTopLevel(*r) || r->info.showState != SW_SHOWMAXIMIZED) return;
  ApplyBounds(hwnd, bounds, SIZE_MAXIMIZED, false);
}

RECT GetScreenRect() {
  if (WindowServer* s = Server()) return s->ScreenRect();
  // Stands in for the screen while no server is set.
  return RECT{0, 0, 1024, 768};
}

std::vector<RECT> GetScreenRects() {
  std::vector<RECT> screens;
  if (WindowServer* s = Server()) screens = s->ScreenRects();
  // The list has at least one entry, which GetVirtualScreenRect and FitOnScreens rely on when they
  // take the first.
  if (screens.empty()) screens.push_back(GetScreenRect());
  return screens;
}

RECT GetVirtualScreenRect() {
  const std::vector<RECT> screens = GetScreenRects();
  // Begins with a real screen, not with zeros, so that the point (0, 0) is not drawn in. Screens
  // {0, 0, 1024, 768} and {-800, 0, 0, 600} give {-800, 0, 1024, 768}.
  RECT all = screens.front();
  for (const RECT& r : screens) {
    all.left = std::min(all.left, r.left);
    all.top = std::min(all.top, r.top);
    all.right = std::max(all.right, r.right);
    all.bottom = std::max(all.bottom, r.bottom);
  }
  return all;
}

LONG ClampToLong(long long value) {
  return static_cast<LONG>(
      std::clamp<long long>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// 0LL makes the subtraction 64-bit. From -2000000000 to 2000000000 the width is 4000000000, which
// is clamped to 2147483647 instead of wrapping to a negative number.
LONG RectWidth(const RECT& rect) { return ClampToLong(0LL + rect.right - rect.left); }
LONG RectHeight(const RECT& rect) { return ClampToLong(0LL + rect.bottom - rect.top); }

// Only overflow is handled; a negative width gives a rectangle whose right lies left of its left.
RECT MakeRect(LONG left, LONG top, LONG width, LONG height) {
  return RECT{left, top, ClampToLong(0LL + left + width), ClampToLong(0LL + top + height)};
}

namespace {

// A rectangle in 64-bit numbers, where no sum of two coordinates overflows.
struct Box {
  long long left, top, right, bottom;
};

// The area shared by the two. Both sides must be positive: rectangles apart in both directions
// have two negative sides, whose product would look like an overlap.
long long Overlap(const Box& a, const RECT& s) {
  const long long w = std::min(a.right, 0LL + s.right) - std::max(a.left, 0LL + s.left);
  const long long h = std::min(a.bottom, 0LL + s.bottom) - std::max(a.top, 0LL + s.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// The squared distance between two rectangles (0 when they touch or overlap).
long long Distance(const Box& a, const RECT& s) {
  // At most one of the two gaps is positive for a proper rectangle. A box ending 30 left of a
  // screen and 40 above it gives 30 * 30 + 40 * 40 = 2500; the root is not needed, as distances
  // are only compared.
  const long long dx = std::max({0LL, s.left - a.right, a.left - s.right});
  const long long dy = std::max({0LL, s.top - a.bottom, a.top - s.bottom});
  // Coordinates are 32-bit, so each gap is below 2^33 and the sum below 2^63.
  return dx * dx + dy * dy;
}

}  // namespace

// Limits the frame's size to the whole desktop and then looks only at its title bar. If that is
// fully shown the frame stays where it is, even with its lower part off the screen; otherwise it
// is moved onto one screen.
RECT FitOnScreens(const RECT& frame, int captionHeight) {
  const std::vector<RECT> screens = GetScreenRects();
  const RECT desktop = GetVirtualScreenRect();
  // A frame with right left of left counts as width 0.
  const long long width = std::clamp<long long>(0LL + frame.right - frame.left, 0, RectWidth(desktop));
  const long long height = std::clamp<long long>(0LL + frame.bottom - frame.top, 0, RectHeight(desktop));
  Box box{frame.left, frame.top, 0LL + frame.left + width, 0LL + frame.top + height};
  // The title bar, at least one pixel each way, and how much of it is shown.
  const long long barHeight =
      std::max<long long>(1, std::min<long long>(captionHeight, std::max(height, 1LL)));
  // At least one pixel wide, so that an empty frame still has a bar whose place can be tested.
  const Box bar{box.left, box.top, box.left + std::max(width, 1LL), box.top + barHeight};
  long long shown = 0;
  // Added up over the screens, so a bar that runs across the border of two neighbours counts as
  // fully shown.
  for (const RECT& s : screens) shown += Overlap(bar, s);
  if (shown < (bar.right - bar.left) * (bar.bottom - bar.top)) {
    const RECT* nearest = &screens.front();
    // Below any real overlap, so the first screen is taken in any case and sets bestDistance
    // before it is compared.
    long long bestOverlap = -1;
    long long bestDistance = 0;
    for (const RECT& s : screens) {
      const long long overlap = Overlap(box, s);
      const long long distance = Distance(box, s);
      // The largest overlap wins, and distance decides only while no screen overlaps at all. With
      // distances 2500 and then 900, the first screen is taken because 0 > -1 and then gives way
      // to the second. On a tie the earlier screen stays.
      if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
        nearest = &s;
        bestOverlap = overlap;
        bestDistance = distance;
      }
    }
    const RECT& s = *nearest;
    // Within the screen where it fits; a frame wider or taller than the
    // screen starts at its left or top edge.
    const long long left = std::max<long long>(s.left, std::min<long long>(box.left, s.right - width));
    // The top edge is applied last and so wins over the bottom one. On a screen from 0 to 768, a
    // frame at 700 of height 200 moves to 568; with height 900 the inner value is -132 and the
    // result 0.
    const long long top = std::max<long long>(s.top, std::min<long long>(box.top, s.bottom - height));
    box = Box{left, top, left + width, top + height};
  }
  return RECT{ClampToLong(box.left), ClampToLong(box.top), ClampToLong(box.right), ClampToLong(box.bottom)};
}

// ---------------------------------------------------- showing and placement

BOOL ShowWindow(HWND hwnd, int showCmd) {
  // Works in a fixed order: the record is changed, the server told, WM_SHOWWINDOW sent, and then
  // the bounds for a new state applied. The result is the earlier visibility, not success.
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  const bool wasVisible = r->info.visible;
  const int oldState = r->info.showState;
  bool visible = true;
  int state = oldState;
  switch (showCmd) {
    // Hiding leaves the state alone, so a maximized window that is hidden and shown again by
    // SW_SHOW is still maximized.
    case SW_HIDE: visible = false; break;
    case SW_SHOWNORMAL: state = SW_SHOWNORMAL; break;
    case SW_RESTORE:
      // A window that was maximized, then minimized, goes back to maximized on the first restore
      // and to normal on the second.
      state = (oldState == SW_SHOWMINIMIZED && r->restoreToMaximized) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: state = SW_SHOWMINIMIZED; break;
    case SW_SHOWMAXIMIZED: state = SW_SHOWMAXIMIZED; break;
    default: break;  // SW_SHOW, SW_SHOWNOACTIVATE: the state stays
  }
  // Noted only on entering the minimized state; a second minimize would otherwise overwrite it
  // with false.
  if (state == SW_SHOWMINIMIZED && oldState != SW_SHOWMINIMIZED) {
    r->restoreToMaximized = oldState == SW_SHOWMAXIMIZED;
  }
  r->info.visible = visible;
  r->info.showState = state;
  // The style bit follows the `visible` field, so GetWindowLong and IsWindowVisible agree.
  if (visible)
    r->info.style |= WS_VISIBLE;
  else
    r->info.style &= ~WS_VISIBLE;
  if (WindowServer* s = Server(); s != nullptr && (visible != wasVisible || state != oldState)) {
    s->ShowStateChanged(hwnd, visible, state);
  }
  if (visible != wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  r = Find(hwnd);
  if (r == nullptr) return wasVisible ? TRUE : FALSE;
  if (visible && !r->everShown) {
    // A window made hidden hears its position and size when it is first shown.
    r->everShown = true;
    // When the state changes as well, ApplyBounds below sends WM_SIZE with the right kind, so it
    // is not sent twice.
    if (state == oldState) {
      const RECT b = r->info.bounds;
      const RECT in = FrameInsets(r->info.style, r->info.exStyle);
      int cw = 0;
      int ch = 0;
      ClientSize(*r, b, &cw, &ch);
      const POINT client = Offset(POINT{b.left, b.top}, in.left, in.top);
      SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
      SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
    }
  }
  // The handlers of the first WM_MOVE and WM_SIZE may have destroyed the window too.
  if (state != oldState && IsWindow(hwnd)) {
    r = Find(hwnd);
    // A minimized window keeps these bounds: only WM_SIZE with SIZE_MINIMIZED goes out.
    RECT target = r->info.bounds;
    WPARAM kind = SIZE_RESTORED;
    if (state == SW_SHOWMAXIMIZED) {
      // normalBounds keeps the place to go back to. A server that knows better bounds gives them
      // later through ReportMaximizedBounds.
      target = GetScreenRect();
      kind = SIZE_MAXIMIZED;
    } else if (state == SW_SHOWNORMAL) {
      target = r->info.normalBounds;
    } else {
      kind = SIZE_MINIMIZED;
    }
    // Forced, so that a window whose normal bounds equal the screen still hears that its state has
    // changed.
    ApplyBounds(hwnd, target, kind, true);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  const Record* r = Find(hwnd);
  return (r != nullptr && r->info.visible) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  const Record* r = Find(hwnd);
  return (r != nullptr && r->info.showState == SW_SHOWMINIMIZED) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  const Record* r = Find(hwnd);
  return (r != nullptr && r->info.showState == SW_SHOWMAXIMIZED) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  const Record* r = Find(hwnd);
  // 44 is the size of this record on the target platform: three 4-byte numbers, two points of 8
  // bytes and a rectangle of 16. The caller must fill in `length` before the call.
  if (r == nullptr || placement == nullptr || placement->length != 44) return FALSE;
  placement->flags = 0;
  placement->showCmd = static_cast<UINT>(r->info.showState);
  placement->ptMinPosition = r->minPosition;
  placement->ptMaxPosition = r->maxPosition;
  placement->rcNormalPosition = r->info.normalBounds;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Record* r = Find(hwnd);
  if (r == nullptr || placement == nullptr || placement->length != 44) return FALSE;
  // The minimized position needs its flag, while the maximized one is taken each time.
  if ((placement->flags & WPF_SETMINPOSITION) != 0) r->minPosition = placement->ptMinPosition;
  r->maxPosition = placement->ptMaxPosition;
  r->info.normalBounds = placement->rcNormalPosition;
  // Moved before it is shown, so that it appears in its new place. In another state the new bounds
  // wait in normalBounds until ShowWindow returns to normal.
  if (r->info.showState == SW_SHOWNORMAL)
    ApplyBounds(hwnd, placement->rcNormalPosition, SIZE_RESTORED, false);
  // A handler of the move may have destroyed the window; the placement was taken, so this is still
  // a success.
  if (!IsWindow(hwnd)) return TRUE;
  if (placement->showCmd == SW_HIDE) {
    ShowWindow(hwnd, SW_HIDE);
  } else {
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  }
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  const bool was = r->info.enabled;
  r->info.enabled = enable != FALSE;
  // Only a real change is told to the server and sent as WM_ENABLE; the result below comes from
  // the state before the call.
  if (was != r->info.enabled) {
    if (WindowServer* s = Server()) s->EnabledChanged(hwnd, r->info.enabled);
    SendMessage(hwnd, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
  }
  return was ? FALSE : TRUE;  // nonzero when it was disabled, as on the target platform
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Record* r = Find(hwnd);
  return (r != nullptr && r->info.enabled) ? TRUE : FALSE;
}

// ------------------------------------------------------ focus and foreground

HWND GetFocus() { return M().focus; }

HWND SetFocus(HWND hwnd) {
  // Handle 0 is allowed and takes the focus away from the window that has it. The result 0 means
  // either an unknown handle or that no window had the focus.
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  detail::WindowTable& m = M();
  const HWND old = m.focus;
  if (old == hwnd) return old;
  // Set before the messages, so that GetFocus called in a handler already gives the new window.
  m.focus = hwnd;
  if (WindowServer* s = Server()) s->FocusChanged(hwnd);
  // Each message carries the other window in WParam. Existence is tested before each one, as the
  // server or the WM_KILLFOCUS handler may have destroyed a window.
  if (old != 0 && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd != 0 && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (Find(hwnd) == nullptr) return FALSE;
  M().foreground = hwnd;
  if (WindowServer* s = Server()) s->BringToFront(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return M().foreground; }

// ------------------------------------------------------------------ list box

namespace {
Record* FindListBox(HWND hwnd) {
  Record* r = Find(hwnd);
  // A window of another class is treated like a missing one, so the list functions fail on it
  // without touching its record.
  return (r != nullptr && r->info.windowClass == WindowClass::ListBox) ? r : nullptr;
}
int ItemCount(const Record& r) { return static_cast<int>(r.info.items.size()); }
}  // namespace

BOOL ListBoxInsert(HWND hwnd, int index, const std::string& item) {
  Record* r = FindListBox(hwnd);
  // An index equal to the count is allowed and appends.
  if (r == nullptr || index < 0 || index > ItemCount(*r)) return FALSE;
  r->info.items.insert(r->info.items.begin() + index, item);
  // Items and tips are parallel lists, so each insertion and deletion must be done to both. An
  // empty tip stands for the item's own text.
  r->info.tips.insert(r->info.tips.begin() + index, std::string());
  r->info.selected = SelectionAfterInsert(r->info.selected, index);
  if (WindowServer* s = Server()) s->ListInserted(hwnd, index, item);
  return TRUE;
}

BOOL ListBoxDelete(HWND hwnd, int index) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return FALSE;
  r->info.items.erase(r->info.items.begin() + index);
  r->info.tips.erase(r->info.tips.begin() + index);
  // The selection stays with its row, not with its index, and is dropped when that row is deleted.
  r->info.selected = SelectionAfterDelete(r->info.selected, index);
  if (WindowServer* s = Server()) s->ListDeleted(hwnd, index);
  return TRUE;
}

BOOL ListBoxSetItem(HWND hwnd, int index, const std::string& item) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return FALSE;
  const auto at = static_cast<std::size_t>(index);
  // A tip belongs to the old text, so a new text drops it and the server is told the item itself
  // as the tip. The same text again keeps the tip.
  const bool renamed = r->info.items[at] != item;
  r->info.items[at] = item;
  if (renamed) r->info.tips[at].clear();
  if (WindowServer* s = Server()) {
    s->ListChanged(hwnd, index, item);
    if (renamed) s->ListTipChanged(hwnd, index, item);
  }
  return TRUE;
}

BOOL ListBoxClear(HWND hwnd) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr) return FALSE;
  r->info.items.clear();
  r->info.tips.clear();
  // -1 means that no row is selected.
  r->info.selected = -1;
  if (WindowServer* s = Server()) s->ListCleared(hwnd);
  return TRUE;
}

int ListBoxCount(HWND hwnd) {
  const Record* r = FindListBox(hwnd);
  return r == nullptr ? 0 : ItemCount(*r);
}

std::string ListBoxGetItem(HWND hwnd, int index) {
  const Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return std::string();
  return r->info.items[static_cast<std::size_t>(index)];
}

BOOL ListBoxSetTip(HWND hwnd, int index, const std::string& tip) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return FALSE;
  const auto at = static_cast<std::size_t>(index);
  if (r->info.tips[at] == tip) return TRUE;
  r->info.tips[at] = tip;
  // The server gets the text to show, by the same rule as ListBoxGetTip: the item itself when the
  // tip is empty.
  if (WindowServer* s = Server()) s->ListTipChanged(hwnd, index, tip.empty() ? r->info.items[at] : tip);
  return TRUE;
}

std::string ListBoxGetTip(HWND hwnd, int index) {
  const Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return std::string();
  const auto at = static_cast<std::size_t>(index);
  return r->info.tips[at].empty() ? r->info.items[at] : r->info.tips[at];
}

int SelectionAfterInsert(int selected, int index) {
  // With row 2 selected, an insertion at 2 or before pushes it to 3, and one at 3 leaves it at 2.
  // No selection (-1) stays -1.
  return (selected >= 0 && selected >= index) ? selected + 1 : selected;
}

int SelectionAfterDelete(int selected, int index) {
  // With row 2 selected, deleting row 2 gives -1, deleting row 0 gives 1 and deleting row 3 leaves
  // 2.
  if (selected == index) return -1;
  return selected > index ? selected - 1 : selected;
}

BOOL ListBoxSetSelection(HWND hwnd, int index) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr) return FALSE;
  // -1 is a valid request and clears the selection.
  if (index != -1 && (index < 0 || index >= ItemCount(*r))) return FALSE;
  if (r->info.selected != index) {
    r->info.selected = index;
    if (WindowServer* s = Server()) s->ListSelectionChanged(hwnd, index);
  }
  return TRUE;
}

int ListBoxGetSelection(HWND hwnd) {
  const Record* r = FindListBox(hwnd);
  return r == nullptr ? -1 : r->info.selected;
}

// ----------------------------------------------------------------- track bar

namespace {
Record* FindTrackBar(HWND hwnd) {
  Record* r = Find(hwnd);
  return (r != nullptr && r->info.windowClass == WindowClass::TrackBar) ? r : nullptr;
}
// Range and position go to the server together, so it has no need to clamp by itself.
void TellTrackBar(HWND hwnd, const Record& r) {
  if (WindowServer* s = Server()) s->TrackBarChanged(hwnd, r.info.rangeMin, r.info.rangeMax, r.info.position);
}
}  // namespace

BOOL TrackBarSetRange(HWND hwnd, int minimum, int maximum) {
  Record* r = FindTrackBar(hwnd);
  if (r == nullptr) return FALSE;
  // A maximum below the minimum is raised to it: 5 to 3 becomes 5 to 5. std::clamp on the next
  // line needs its bounds in this order.
  maximum = std::max(minimum, maximum);
  // The position is pulled into the new range: 80 becomes 50 when the range shrinks to 0 to 50.
  const int position = std::clamp(r->info.position, minimum, maximum);
  if (r->info.rangeMin == minimum && r->info.rangeMax == maximum && r->info.position == position) return TRUE;
  r->info.rangeMin = minimum;
  r->info.rangeMax = maximum;
  r->info.position = position;
  TellTrackBar(hwnd, *r);
  return TRUE;
}

BOOL TrackBarSetPosition(HWND hwnd, int position) {
  Record* r = FindTrackBar(hwnd);
  if (r == nullptr) return FALSE;
  // Keeps the position within the range. A change made here goes to the server only; the window
  // gets no message of it.
  position = std::clamp(position, r->info.rangeMin, r->info.rangeMax);
  if (r->info.position == position) return TRUE;
  r->info.position = position;
  TellTrackBar(hwnd, *r);
  return TRUE;
}

int TrackBarGetPosition(HWND hwnd) {
  const Record* r = FindTrackBar(hwnd);
  return r == nullptr ? 0 : r->info.position;
}

// -------------------------------------------------------------------- timers

namespace {
// In milliseconds. SetTimer raises shorter periods to it, so 0 or 1 becomes 10.
constexpr UINT kShortestTimer = 10;
}  // namespace

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs) {
  if (Find(hwnd) == nullptr) return 0;
  elapseMs = std::max(elapseMs, kShortestTimer);
  // A timer is known by window and id together; setting one that exists replaces its period.
  M().timers[{hwnd, id}] = elapseMs;
  if (WindowServer* s = Server()) s->TimerSet(hwnd, id, elapseMs);
  return id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  // The server hears only of a timer that was really there.
  if (M().timers.erase({hwnd, id}) == 0) return FALSE;
  if (WindowServer* s = Server()) s->TimerKilled(hwnd, id);
  return TRUE;
}

UINT TimerInterval(HWND hwnd, UINT id) {
  const auto& timers = M().timers;
  const auto it = timers.find({hwnd, id});
  // 0 can only mean that there is no such timer, as SetTimer stores nothing below kShortestTimer.
  return it == timers.end() ? 0 : it->second;
}

// ---------------------------------------------------- popup menus and boxes

BOOL TrackPopupMenu(const std::vector<MenuEntry>& entries, POINT screenPoint, HWND owner) {
  // TRUE says only that the owner exists, not that a menu was shown or an entry chosen.
  if (Find(owner) == nullptr) return FALSE;
  if (WindowServer* s = Server()) s->PopupMenu(owner, entries, screenPoint);
  return TRUE;
}

bool GetOpenFileName(HWND owner, const OpenFileRequest& request, std::string& path) {
  if (WindowServer* s = Server()) return s->OpenFileDialog(owner, request, path);
  // Without a server it is as if no file was chosen, and `path` is left as it was.
  return false;
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (WindowServer* s = Server()) return s->MessageBox(owner, text, caption, type);
  // With no server to ask, the answer is OK whatever buttons `type` wants.
  return IDOK;
}

// -------------------------------------------------------------------- drops

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  Record* r = Find(hwnd);
  if (r == nullptr) return;
  const bool on = accept != FALSE;
  if (r->info.acceptDrops == on) return;
  // The field and the style bit are changed together, so AcceptsDrops and GetWindowLong give the
  // same answer.
  r->info.acceptDrops = on;
  if (on)
    r->info.exStyle |= WS_EX_ACCEPTFILES;
  else
    r->info.exStyle &= ~WS_EX_ACCEPTFILES;
  if (WindowServer* s = Server()) s->AcceptDropsChanged(hwnd, on);
}

bool AcceptsDrops(HWND hwnd) {
  const Record* r = Find(hwnd);
  return r != nullptr && r->info.acceptDrops;
}

// ------------------------------------------------------------------- server

void SetWindowServer(WindowServer* server) {
  // Null takes the server away and leaves the windows and timers in the table. A new server is
  // then told of what already exists, so it may be set after windows were made.
  detail::SetServerPointer(server);
  if (server == nullptr) return;
  for (const HWND hwnd : EnumWindows()) {
    if (const Record* r = Find(hwnd)) server->WindowCreated(r->info);
  }
  // Told after the windows, so that the server already knows the window a timer belongs to.
  for (const auto& [key, period] : M().timers) server->TimerSet(key.first, key.second, period);
}

HWND ApplicationWindow() { return M().application; }
void SetApplicationWindow(HWND hwnd) { M().application = hwnd; }

}  // namespace win
