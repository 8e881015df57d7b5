// Window procedures and messages: the procedure table, sending a message
// through a window's procedure, the default procedure, timers, and the
// popup menus and boxes the window server shows.
#include <algorithm>
#include <memory>

#include "platform/win/Window.h"
#include "platform/win/WindowRecords.h"

namespace win {

namespace {

using Record = detail::WindowRecord;
using detail::Find;
using detail::M;
using detail::ProcEntry;
using detail::Server;

}  // namespace

// ---------------------------------------------------------------- procedures

WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method) {
  auto entry = std::make_shared<ProcEntry>();
  entry->method = std::move(method);
  // Ids count up and freed ones are not handed out again, so a stale id finds no entry instead of
  // someone else's procedure.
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

// A procedure may free itself while it runs: CallWindowProc holds its own reference to the entry
// until the call is over.
void FreeObjectInstance(WNDPROC proc) { M().procs.erase(proc); }

bool IsWindowProc(WNDPROC proc) { return M().procs.count(proc) != 0; }

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ProcEntry> entry;
  if (const auto it = M().procs.find(proc); it != M().procs.end()) entry = it->second;
  // An id that is unknown or already freed falls back to the default handling, so such a window
  // can still be closed.
  if (!entry) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (entry->method) {
    // A method answers through Result, which starts at 0, so a method that leaves it alone answers
    // 0.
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
      // The low four bits are not part of the command and are masked off: 0xF021 is read as
      // 0xF020.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        // Sent as WM_CLOSE instead of destroying at once, so that the window's own procedure can
        // decide about closing.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    default: return 0;
  }
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Record* r = Find(hwnd);
  // A dead handle answers 0, which a caller cannot tell from a procedure that answered 0.
  if (r == nullptr) return 0;
  // The procedure id is passed by value and r is not used afterwards, so the procedure may destroy
  // its own window.
  return CallWindowProc(r->proc, hwnd, msg, wParam, lParam);
}

// -------------------------------------------------------------------- timers

namespace {
// Shorter periods are raised to this one. No stored period is 0 either, so TimerInterval can use 0
// for "no such timer".
constexpr UINT kShortestTimer = 10;
}  // namespace

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs) {
  if (Find(hwnd) == nullptr) return 0;
  elapseMs = std::max(elapseMs, kShortestTimer);
  // Setting the same window and id again replaces the period instead of adding a second timer.
  M().timers[{hwnd, id}] = elapseMs;
  if (WindowServer* s = Server()) s->TimerSet(hwnd, id, elapseMs);
  return id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  if (M().timers.erase({hwnd, id}) == 0) return FALSE;
  if (WindowServer* s = Server()) s->TimerKilled(hwnd, id);
  return TRUE;
}

UINT TimerInterval(HWND hwnd, UINT id) {
  const auto& timers = M().timers;
  const auto it = timers.find({hwnd, id});
  return it == timers.end() ? 0 : it->second;
}

// ---------------------------------------------------- popup menus and boxes

BOOL TrackPopupMenu(const std::vector<MenuEntry>& entries, POINT screenPoint, HWND owner) {
  if (Find(owner) == nullptr) return FALSE;
  // The choice is not part of the result; ReportMenuChoice brings it to the owner as WM_COMMAND.
  if (WindowServer* s = Server()) s->PopupMenu(owner, entries, screenPoint);
  return TRUE;
}

bool GetOpenFileName(HWND owner, const OpenFileRequest& request, std::string& path) {
  if (WindowServer* s = Server()) return s->OpenFileDialog(owner, request, path);
  // Without a server it looks as if the user had cancelled, and path is left as it was.
  return false;
}

bool GetSaveFileName(HWND owner, const SaveFileRequest& request, std::string& path) {
  if (WindowServer* s = Server()) return s->SaveFileDialog(owner, request, path);
  return false;
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  if (WindowServer* s = Server()) return s->MessageBox(owner, text, caption, type);
  // Without a server there is nobody to ask, so the box counts as answered with OK, whatever its
  // type.
  return IDOK;
}

}  // namespace win
