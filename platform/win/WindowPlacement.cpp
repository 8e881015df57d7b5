// Where windows are: frame insets, bounds and client areas, screens and
// fitting a frame on them, ShowWindow with its show states, and the
// placement records.
#include <algorithm>
#include <limits>

#include "platform/win/Window.h"
#include "platform/win/WindowRecords.h"

namespace win {

namespace {

using Record = detail::WindowRecord;
using detail::Find;
using detail::Server;

bool IsTopLevel(const Record& r) { return r.info.parent == 0; }

int Width(const RECT& r) { return RectWidth(r); }
int Height(const RECT& r) { return RectHeight(r); }

// An offset point, clamped.
POINT Offset(POINT p, long long dx, long long dy) {
  // The sums are made in 64 bits, because the offsets are, so they cannot wrap before the clamp.
  return POINT{ClampToLong(p.x + dx), ClampToLong(p.y + dy)};
}

// Client size of a record's window with these outer bounds.
void ClientSize(const Record& r, const RECT& bounds, int* w, int* h) {
  // A window smaller than its frame gets a client size of 0, not a negative one. A 200 by 100
  // window with insets 4, 23, 4, 4 has a client area of 192 by 73.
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
  // Copied before the next line overwrites it; the comparison below needs both rectangles.
  const RECT old = r->info.bounds;
  r->info.bounds = bounds;
  const bool moved = old.left != bounds.left || old.top != bounds.top;
  const bool sized = Width(old) != Width(bounds) || Height(old) != Height(bounds);
  // A forced size goes on even with equal bounds: minimizing keeps the bounds, yet the window must
  // hear the new size kind.
  if (!moved && !sized && !forceSize) return;
  // Everything the messages need is worked out before the first one is sent, because a handler may
  // destroy the window and r with it.
  int cw = 0;
  int ch = 0;
  ClientSize(*r, bounds, &cw, &ch);
  const RECT in = FrameInsets(r->info.style, r->info.exStyle);
  if (WindowServer* s = Server(); s != nullptr && (moved || sized)) s->BoundsChanged(hwnd, bounds);
  const POINT client = Offset(POINT{bounds.left, bounds.top}, in.left, in.top);
  // WM_MOVE carries the corner of the client area, not of the frame: a window at 10, 20 with
  // insets 4 and 23 reports 14, 43.
  if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.x, client.y));
  if (sized || forceSize) SendMessage(hwnd, WM_SIZE, sizeKind, MAKELPARAM(cw, ch));
}

}  // namespace

// ------------------------------------------------------------------- bounds

RECT FrameInsets(DWORD style, DWORD /*exStyle*/) {
  // The whole WS_CAPTION mask is compared, so a style with only some of its bits gets no frame. A
  // child has no insets even with a full caption.
  if ((style & WS_CHILD) != 0 || (style & WS_CAPTION) != WS_CAPTION) return RECT{};
  if ((style & WS_THICKFRAME) != 0) return RECT{4, 23, 4, 4};
  return RECT{3, 22, 3, 3};
}

// Gives the bounds as stored, which for a child are relative to its parent's client area;
// GetWindowRect turns them into screen coordinates.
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
  if (!IsTopLevel(*r)) {
    POINT origin{0, 0};
    // ClientToScreen calls GetWindowRect for the parent, so the two climb together until a window
    // without a parent. A child at left 5, in a parent at 100 with a left inset of 4, ends up at
    // 109.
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
  // Not null here, since GetWindowRect has just found the same window.
  const Record* r = Find(hwnd);
  const RECT in = FrameInsets(r->info.style, r->info.exStyle);
  *point = Offset(*point, 0LL + outer.left + in.left, 0LL + outer.top + in.top);
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  POINT origin{0, 0};
  // The client corner's screen position is the offset to take away. Multiplying by -1LL negates in
  // 64 bits, where even the lowest LONG has a positive counterpart.
  if (point == nullptr || !ClientToScreen(hwnd, &origin)) return FALSE;
  *point = Offset(*point, -1LL * origin.x, -1LL * origin.y);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height) {
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  const RECT bounds = MakeRect(x, y, width, height);
  const int state = r->info.showState;
  // A minimized or maximized window stays as it is on screen. Only its normal bounds change,
  // without any message, and ShowWindow applies them when the window returns to normal.
  if (state != SW_SHOWNORMAL) {
    r->info.normalBounds = bounds;
    return TRUE;
  }
  r->info.normalBounds = bounds;
  ApplyBounds(hwnd, bounds, SIZE_RESTORED, false);
  return TRUE;
}

// Takes the bounds a maximized window really got. The normal bounds are left alone, so restoring
// still returns to the old place, and a report for a window that is not maximized is ignored.
void ReportMaximizedBounds(HWND hwnd, const RECT& bounds) {
  const Record* r = Find(hwnd);
  if (r == nullptr || !IsTopLevel(*r) || r->info.showState != SW_SHOWMAXIMIZED) return;
  ApplyBounds(hwnd, bounds, SIZE_MAXIMIZED, false);
}

RECT GetScreenRect() {
  if (WindowServer* s = Server()) return s->ScreenRect();
  // Without a server there is no real screen to ask, so a fixed size stands for it.
  return RECT{0, 0, 1024, 768};
}

std::vector<RECT> GetScreenRects() {
  std::vector<RECT> screens;
  if (WindowServer* s = Server()) screens = s->ScreenRects();
  // The list is never empty, which GetVirtualScreenRect and FitOnScreens rely on when they take
  // its front.
  if (screens.empty()) screens.push_back(GetScreenRect());
  return screens;
}

RECT GetVirtualScreenRect() {
  const std::vector<RECT> screens = GetScreenRects();
  // Starts from a real screen, not from an empty rectangle, which would pull 0, 0 into the result.
  // Screens spanning -1280 to 0 and 0 to 1920 give -1280 to 1920.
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

// The difference of two LONGs may need 33 bits, so it is taken in 64 and held to the LONG range.
LONG RectWidth(const RECT& rect) { return ClampToLong(0LL + rect.right - rect.left); }
LONG RectHeight(const RECT& rect) { return ClampToLong(0LL + rect.bottom - rect.top); }

RECT MakeRect(LONG left, LONG top, LONG width, LONG height) {
  return RECT{left, top, ClampToLong(0LL + left + width), ClampToLong(0LL + top + height)};
}

namespace {

// A rectangle in 64-bit numbers, where no sum of two coordinates overflows.
struct Box {
  long long left, top, right, bottom;
};

// The shared area, or 0 when the two only touch. Spans 10 to 50 and 40 to 100 share 10; with a
// shared height of 20 that gives 200.
long long Overlap(const Box& a, const RECT& s) {
  const long long w = std::min(a.right, 0LL + s.right) - std::max(a.left, 0LL + s.left);
  const long long h = std::min(a.bottom, 0LL + s.bottom) - std::max(a.top, 0LL + s.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// The squared distance between two rectangles (0 when they touch or overlap).
long long Distance(const Box& a, const RECT& s) {
  // At most one of the two gaps is positive, depending on which side the screen lies; neither is
  // when the spans meet.
  const long long dx = std::max({0LL, s.left - a.right, a.left - s.right});
  const long long dy = std::max({0LL, s.top - a.bottom, a.top - s.bottom});
  // Coordinates are 32-bit, so each gap is below 2^33 and the sum below 2^63.
  return dx * dx + dy * dy;
}

}  // namespace

// Leaves the frame where it is while its whole title bar is on the screens, even if the rest hangs
// off. Otherwise it moves the frame onto the screen it overlaps most, or the closest one if it
// overlaps none.
RECT FitOnScreens(const RECT& frame, int captionHeight) {
  const std::vector<RECT> screens = GetScreenRects();
  const RECT desktop = GetVirtualScreenRect();
  // The size is cut to the rectangle around all screens, and a frame with its edges reversed
  // counts as 0 wide.
  const long long width = std::clamp<long long>(0LL + frame.right - frame.left, 0, RectWidth(desktop));
  const long long height = std::clamp<long long>(0LL + frame.bottom - frame.top, 0, RectHeight(desktop));
  Box box{frame.left, frame.top, 0LL + frame.left + width, 0LL + frame.top + height};
  // The title bar, at least one pixel each way, and how much of it is shown.
  const long long barHeight =
      std::max<long long>(1, std::min<long long>(captionHeight, std::max(height, 1LL)));
  // The one-pixel minimum gives even an empty frame an area to test; with no area, the comparison
  // below would take it as fully shown anywhere.
  const Box bar{box.left, box.top, box.left + std::max(width, 1LL), box.top + barHeight};
  long long shown = 0;
  // The shares are added up, so a title bar lying across two adjoining screens still counts as
  // shown: 300 pixels on one and 500 on the other make up a width of 800.
  for (const RECT& s : screens) shown += Overlap(bar, s);
  if (shown < (bar.right - bar.left) * (bar.bottom - bar.top)) {
    const RECT* nearest = &screens.front();
    // Below any real overlap, so the first screen is always taken as the starting choice.
    long long bestOverlap = -1;
    long long bestDistance = 0;
    for (const RECT& s : screens) {
      const long long overlap = Overlap(box, s);
      const long long distance = Distance(box, s);
      // Distance decides only while nothing overlaps. With overlaps 0 and 0 and squared distances
      // 10000 and 400, the second screen wins.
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
    // On a screen from 0 to 768, a frame 500 high at 600 moves up to 268. One 900 high would get
    // -132, which the outer max raises to 0, so its title bar stays reachable.
    const long long top = std::max<long long>(s.top, std::min<long long>(box.top, s.bottom - height));
    box = Box{left, top, left + width, top + height};
  }
  return RECT{ClampToLong(box.left), ClampToLong(box.top), ClampToLong(box.right), ClampToLong(box.bottom)};
}

// ---------------------------------------------------- showing and placement

BOOL ShowWindow(HWND hwnd, int showCmd) {
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  // Kept as values, since the record changes below and may be gone by the time the result is
  // returned. The result tells whether the window was visible before, not whether the call
  // succeeded.
  const bool wasVisible = r->info.visible;
  const int oldState = r->info.showState;
  bool visible = true;
  int state = oldState;
  switch (showCmd) {
    // Hiding keeps the show state, so a maximized window that is hidden comes back maximized with
    // SW_SHOW.
    case SW_HIDE: visible = false; break;
    case SW_SHOWNORMAL: state = SW_SHOWNORMAL; break;
    case SW_RESTORE:
      state = (oldState == SW_SHOWMINIMIZED && r->restoreToMaximized) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: state = SW_SHOWMINIMIZED; break;
    case SW_SHOWMAXIMIZED: state = SW_SHOWMAXIMIZED; break;
    default: break;  // SW_SHOW, SW_SHOWNOACTIVATE: the state stays
  }
  // Noted only on entering the minimized state. A second minimize would see the old state as
  // minimized and forget that the window has to return to maximized.
  if (state == SW_SHOWMINIMIZED && oldState != SW_SHOWMINIMIZED) {
    r->restoreToMaximized = oldState == SW_SHOWMAXIMIZED;
  }
  r->info.visible = visible;
  r->info.showState = state;
  if (visible)
    r->info.style |= WS_VISIBLE;
  else
    r->info.style &= ~WS_VISIBLE;
  // The record is complete before the server hears, and the server hears before the window's own
  // messages go out.
  if (WindowServer* s = Server(); s != nullptr && (visible != wasVisible || state != oldState)) {
    s->ShowStateChanged(hwnd, visible, state);
  }
  if (visible != wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window, so the old pointer cannot be used any
  // further.
  r = Find(hwnd);
  if (r == nullptr) return wasVisible ? TRUE : FALSE;
  if (visible && !r->everShown) {
    // A window made hidden hears its position and size when it is first shown.
    r->everShown = true;
    // When the state changes too, ApplyBounds at the end sends a forced WM_SIZE, so none is sent
    // here.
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
  if (state != oldState && IsWindow(hwnd)) {
    // Looked up again, because the messages sent above may have changed the table.
    r = Find(hwnd);
    RECT target = r->info.bounds;
    WPARAM kind = SIZE_RESTORED;
    if (state == SW_SHOWMAXIMIZED) {
      // The whole screen is a first answer; the server can replace it through
      // ReportMaximizedBounds.
      target = GetScreenRect();
      kind = SIZE_MAXIMIZED;
    } else if (state == SW_SHOWNORMAL) {
      target = r->info.normalBounds;
    } else {
      // The target stays at the current bounds, so a minimized window keeps its rectangle and only
      // the size kind tells it what happened.
      kind = SIZE_MINIMIZED;
    }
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
  // The caller must set length to 44 first; otherwise nothing is written.
  if (r == nullptr || placement == nullptr || placement->length != 44) return FALSE;
  placement->flags = 0;
  // The show state is given even for a hidden window, so showCmd does not tell whether it is
  // visible.
  placement->showCmd = static_cast<UINT>(r->info.showState);
  placement->ptMinPosition = r->minPosition;
  placement->ptMaxPosition = r->maxPosition;
  placement->rcNormalPosition = r->info.normalBounds;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  Record* r = Find(hwnd);
  if (r == nullptr || placement == nullptr || placement->length != 44) return FALSE;
  // The minimized position is taken only when its flag is set; the maximized position and normal
  // bounds are taken every time.
  if ((placement->flags & WPF_SETMINPOSITION) != 0) r->minPosition = placement->ptMinPosition;
  r->maxPosition = placement->ptMaxPosition;
  r->info.normalBounds = placement->rcNormalPosition;
  // In any other state the new normal bounds wait in the record until ShowWindow needs them.
  if (r->info.showState == SW_SHOWNORMAL)
    ApplyBounds(hwnd, placement->rcNormalPosition, SIZE_RESTORED, false);
  // A handler of the move or size may have destroyed the window. The placement was taken by then,
  // so the answer is still TRUE.
  if (!IsWindow(hwnd)) return TRUE;
  if (placement->showCmd == SW_HIDE) {
    ShowWindow(hwnd, SW_HIDE);
  } else {
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
  }
  return TRUE;
}

}  // namespace win
