// The message queue. Any thread may post; only the user-interface thread
// takes messages. A wait for a message is the window server's wait for its
// own events (ProcessEvents), ended by WakeUp when a message is posted; with
// no server it waits on a condition variable.
#include "platform/win/Messages.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "platform/win/Context.h"
#include "platform/win/Window.h"
#include "platform/win/WindowModel.h"
#include "platform/win/WindowServer.h"

namespace win {

namespace {

using Queue = detail::MessageQueue;

Queue& Q() { return Context::Current().Queue(); }

void Wake() {
  Q().posted.notify_all();
  if (WindowServer* s = Q().server.load()) s->WakeUp();
}

// Takes the first message, or the quit request once the queue is empty.
// Returns false when there is neither.
bool TakeLocked(Queue& q, MSG* msg, bool remove) {
  if (!q.messages.empty()) {
    *msg = q.messages.front();
    if (remove) q.messages.pop_front();
    return true;
  }
  if (q.quit) {
    *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0};
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

}  // namespace

namespace detail {

void WindowAdded(HWND hwnd) {
  std::lock_guard lock(Q().mutex);
  Q().live.insert(hwnd);
}

void WindowRemoved(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.live.erase(hwnd);
  q.messages.erase(
      std::remove_if(q.messages.begin(), q.messages.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
      q.messages.end());
}

void SetServerPointer(WindowServer* server) { Q().server.store(server); }

}  // namespace detail

WindowServer* GetWindowServer() { return Q().server.load(); }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    Queue& q = Q();
    std::lock_guard lock(q.mutex);
    if (hwnd != 0 && q.live.count(hwnd) == 0) return FALSE;
    q.messages.push_back(MSG{hwnd, msg, wParam, lParam});
  }
  Wake();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  {
    std::lock_guard lock(Q().mutex);
    Q().quit = true;
    Q().quitCode = exitCode;
  }
  Wake();
}

BOOL GetMessage(MSG* msg) {
  Queue& q = Q();
  for (;;) {
    {
      std::unique_lock lock(q.mutex);
      if (TakeLocked(q, msg, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
      if (q.server.load() == nullptr) {
        q.posted.wait(lock, [&q] { return !q.messages.empty() || q.quit || q.server.load() != nullptr; });
        continue;
      }
    }
    if (WindowServer* s = q.server.load()) s->ProcessEvents(true);
  }
}

BOOL PeekMessage(MSG* msg, bool remove) {
  if (WindowServer* s = Q().server.load()) s->ProcessEvents(false);
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  return TakeLocked(q, msg, remove) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG& msg) {
  if (msg.hwnd == 0 || !IsWindow(msg.hwnd)) return 0;
  return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void DispatchPostedMessages() {
  Queue& q = Q();
  for (;;) {
    MSG msg;
    {
      std::lock_guard lock(q.mutex);
      if (q.messages.empty()) return;
      msg = q.messages.front();
      q.messages.pop_front();
    }
    DispatchMessage(msg);
  }
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg)) DispatchMessage(msg);
  return static_cast<int>(msg.wParam);
}

int QueuedMessageCount() {
  std::lock_guard lock(Q().mutex);
  return static_cast<int>(Q().messages.size());
}

}  // namespace win
