// The window records: making and destroying windows, their longs, text and
// font, enabling, focus and the foreground, drops, and the window server
// that hears of every change. The queue of posted messages is in
// Messages.cpp; it learns of every window made and destroyed through the two
// calls in WindowModel.h.
#include "platform/win/WindowRecords.h"

#include "platform/win/Drop.h"
#include "platform/win/Window.h"
#include "platform/win/WindowModel.h"

namespace win {

namespace {

using Record = detail::WindowRecord;
using detail::Find;
using detail::M;
using detail::Server;

}  // namespace

// ------------------------------------------------------------- window longs

LONG GetWindowLong(HWND hwnd, int index) {
  const Record* r = Find(hwnd);
  if (r == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: return r->proc;
    case GWL_ID: return static_cast<LONG>(r->info.id);
    case GWL_STYLE: return static_cast<LONG>(r->info.style);
    case GWL_EXSTYLE: return static_cast<LONG>(r->info.exStyle);
    default: return 0;
  }
}

// Only the procedure and the id can be changed here. Other indexes change nothing and give 0; the
// visible and drop style bits follow ShowWindow and DragAcceptFiles.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  Record* r = Find(hwnd);
  if (r == nullptr) return 0;
  switch (index) {
    case GWL_WNDPROC: {
      // The caller needs the old id to pass messages on through CallWindowProc, so it is read
      // before being replaced.
      const LONG old = r->proc;
      r->proc = value;
      return old;
    }
    case GWL_ID: {
      const LONG old = static_cast<LONG>(r->info.id);
      r->info.id = static_cast<UINT>(value);
      return old;
    }
    default: return 0;
  }
}

// --------------------------------------------------------- creating windows

HWND CreateWindow(const CreateParams& params) {
  // Parent 0 makes a top-level window; any other parent must exist already.
  if (params.parent != 0 && Find(params.parent) == nullptr) return 0;
  detail::WindowTable& m = M();
  // Handles count up and are not reused after a window is destroyed, so an old handle finds
  // nothing.
  const HWND hwnd = m.nextHandle++;
  Record r;
  r.proc = params.proc;
  WindowInfo& info = r.info;
  info.handle = hwnd;
  info.windowClass = params.windowClass;
  info.parent = params.parent;
  info.id = params.id;
  // The visible bit is held back because the window starts hidden; ShowWindow below sets it
  // together with the record's flag. WS_CHILD is added whenever there is a parent.
  info.style = (params.style & ~WS_VISIBLE) | (params.parent != 0 ? WS_CHILD : 0);
  // Only DragAcceptFiles sets this bit, so that it agrees with acceptDrops.
  info.exStyle = params.exStyle & ~WS_EX_ACCEPTFILES;
  info.text = params.text;
  info.bounds = params.bounds;
  info.normalBounds = params.bounds;
  info.font = params.font;
  info.itemHeight = params.itemHeight;
  // The record is in the table before anyone is told, since the server call and the WM_CREATE
  // handler both look the window up by its handle.
  m.windows.emplace(hwnd, std::move(r));
  detail::WindowAdded(hwnd);
  if (WindowServer* s = Server()) s->WindowCreated(Find(hwnd)->info);
  SendMessage(hwnd, WM_CREATE, 0, 0);
  // The WM_CREATE handler may already have destroyed the window. The handle is returned even then,
  // so a caller that cares has to ask IsWindow.
  if ((params.style & WS_VISIBLE) != 0 && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  Record* r = Find(hwnd);
  // The flag stops a handler of WM_DESTROY or WM_NCDESTROY that calls DestroyWindow again from
  // starting a second round.
  if (r == nullptr || r->destroying) return FALSE;
  r->destroying = true;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // The parent hears WM_DESTROY before its children go and WM_NCDESTROY after. EnumWindows returns
  // a copy, so erasing children does not disturb the loop, and a child that is already gone is
  // simply refused.
  for (const HWND child : EnumWindows(hwnd, false)) DestroyWindow(child);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  detail::WindowTable& m = M();
  // Focus and foreground are dropped without WM_KILLFOCUS, as the window has had its last message.
  if (m.focus == hwnd) m.focus = 0;
  if (m.foreground == hwnd) m.foreground = 0;
  // Timers are ordered by window, then id, so those of one window lie side by side: the loop
  // starts at the lowest possible id, 0, and ends at the first timer of another window.
  for (auto it = m.timers.lower_bound({hwnd, 0}); it != m.timers.end() && it->first.first == hwnd;)
    it = m.timers.erase(it);
  m.windows.erase(hwnd);
  // Told only after the record is erased, so the queue and the server hear of a window that can no
  // longer be found.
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
  const HWND hwnd = CreateWindow(p);
  // The procedure is remembered by handle, so that DeallocateHWnd can free it without the caller
  // keeping the id.
  M().allocated[hwnd] = proc;
  return hwnd;
}

void DeallocateHWnd(HWND hwnd) {
  // The window goes first, so its method still gets WM_DESTROY and WM_NCDESTROY; freeing the
  // procedure earlier would send them to the default one.
  DestroyWindow(hwnd);
  auto& allocated = M().allocated;
  if (const auto it = allocated.find(hwnd); it != allocated.end()) {
    FreeObjectInstance(it->second);
    allocated.erase(it);
  }
}

// Copies the whole record, with all the entries of a list box; GetParent and GetWindowLong are
// cheaper when one value is enough.
BOOL GetWindowInfo(HWND hwnd, WindowInfo* info) {
  const Record* r = Find(hwnd);
  if (r == nullptr || info == nullptr) return FALSE;
  *info = r->info;
  return TRUE;
}

std::vector<HWND> EnumWindows(HWND parent, bool all) {
  std::vector<HWND> out;
  for (const auto& [hwnd, r] : M().windows) {
    // Parent 0 gives every window with all set and only the top-level ones without it. For a real
    // parent, all makes no difference and only direct children are listed, not grandchildren.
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
  // A memo text over the limit is refused whole, not cut, and the old text stays.
  if (r->info.windowClass == WindowClass::Memo && text.size() > kMemoTextLimit) return FALSE;
  // The same text counts as success but is not sent to the server.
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

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Record* r = Find(hwnd);
  if (r == nullptr) return FALSE;
  const bool was = r->info.enabled;
  r->info.enabled = enable != FALSE;
  // Only a real change is announced; enabling an enabled window sends nothing.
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
  if (hwnd != 0 && Find(hwnd) == nullptr) return 0;
  detail::WindowTable& m = M();
  const HWND old = m.focus;
  if (old == hwnd) return old;
  // Stored before the messages go out, so a handler that asks GetFocus already sees the new
  // window.
  m.focus = hwnd;
  if (WindowServer* s = Server()) s->FocusChanged(hwnd);
  // The server call and each handler may destroy either window, hence the fresh checks. Each
  // message names the other window: the loser gets the new focus, the winner the old one.
  if (old != 0 && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  if (hwnd != 0 && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (Find(hwnd) == nullptr) return FALSE;
  // Only the record and the server change here; no message goes to either window.
  M().foreground = hwnd;
  if (WindowServer* s = Server()) s->BringToFront(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return M().foreground; }

// -------------------------------------------------------------------- drops

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  Record* r = Find(hwnd);
  if (r == nullptr) return;
  const bool on = accept != FALSE;
  // Repeating the current setting does nothing, so the server hears only of real changes.
  if (r->info.acceptDrops == on) return;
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
  detail::SetServerPointer(server);
  if (server == nullptr) return;
  // A server that joins late is brought up to date: first each existing window, then the running
  // timers, whose windows it knows by then.
  for (const HWND hwnd : EnumWindows()) {
    // Looked up afresh, as the handles are a copy and a window may have gone during an earlier
    // call to the server.
    if (const Record* r = Find(hwnd)) server->WindowCreated(r->info);
  }
  for (const auto& [key, period] : M().timers) server->TimerSet(key.first, key.second, period);
}

HWND ApplicationWindow() { return M().application; }
void SetApplicationWindow(HWND hwnd) { M().application = hwnd; }

}  // namespace win
