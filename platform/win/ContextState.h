// The parts of the platform's process-wide state (see Context.h), as the
// window model, the message queue and the drops keep them. Internal to
// platform/win: the program's code never reads these.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/win/Drop.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace win {
class WindowServer;
namespace detail {

// A bound procedure: either a method on a message record or a plain
// procedure with the handle.
struct ProcEntry {
  std::function<void(TMessage&)> method;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> proc;
};

struct WindowRecord {
  WindowInfo info;
  WNDPROC proc = 0;
  POINT minPosition{-1, -1};
  POINT maxPosition{-1, -1};
  bool restoreToMaximized = false;  // a minimized window that was maximized before
  bool everShown = false;           // a window's first show sends WM_MOVE and WM_SIZE
  bool destroying = false;
};

struct WindowTable {
  std::map<HWND, WindowRecord> windows;  // handles grow, so this is creation order
  std::unordered_map<WNDPROC, std::shared_ptr<ProcEntry>> procs;
  std::unordered_map<HWND, WNDPROC> allocated;  // AllocateHWnd's windows and their procedures
  HWND nextHandle = 0x100;
  WNDPROC nextProc = 0x1000;
  HWND focus = 0;
  HWND foreground = 0;
  HWND application = 0;
  std::map<std::pair<HWND, UINT>, UINT> timers;  // (window, id) -> period in milliseconds
};

struct MessageQueue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<MSG> messages;
  std::unordered_set<HWND> live;  // handles PostMessage accepts
  bool quit = false;
  int quitCode = 0;
  std::atomic<WindowServer*> server{nullptr};
};

struct OpenDrop {
  std::vector<std::string> paths;
  POINT point;
  bool inClient = false;
};

struct DropTable {
  std::map<HDROP, OpenDrop> open;
  HDROP next = 0x5000;
};

}  // namespace detail
}  // namespace win
