// What the window model's tests share: a logging hook, child windows, and
// a fixture with a form whose class procedure logs, on the headless server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessServer.h"
#include "platform/win/Drop.h"
#include "platform/win/Messages.h"
#include "platform/win/Shell.h"
#include "platform/win/Window.h"
#include "tests/platform/win/ListBoxRules.h"

namespace win_model_test {

using namespace win;

// A window procedure that logs "<name>:<msg>" on the way in and "<name>/" on
// the way out, then passes the message to the procedure it replaced. At
// WM_DESTROY it first takes itself out of the window, as the hook components
// do, so the procedure behind it is in place before it sees the message.
struct Hook {
  std::string name;
  std::vector<std::string>* log = nullptr;
  HWND hwnd = 0;
  WNDPROC self = 0;
  WNDPROC prev = 0;
  WNDPROC slotSeenByPrev = 0;  // the window's slot when WM_DESTROY reached prev

  void Install(HWND window) {
    hwnd = window;
    self = MakeObjectInstance([this](TMessage& m) { Handle(m); });
    prev = SetWindowLong(hwnd, GWL_WNDPROC, self);
  }
  void Remove() { SetWindowLong(hwnd, GWL_WNDPROC, prev); }
  void Handle(TMessage& m) {
    log->push_back(name + ":" + std::to_string(m.Msg));
    if (m.Msg == WM_DESTROY) Remove();
    m.Result = CallWindowProc(prev, hwnd, m.Msg, m.WParam, m.LParam);
    log->push_back(name + "/");
  }
  ~Hook() { FreeObjectInstance(self); }
};

inline CreateParams Child(WindowClass cls, HWND parent, const std::string& text, RECT bounds, UINT id = 0) {
  CreateParams p;
  p.windowClass = cls;
  p.parent = parent;
  p.text = text;
  p.bounds = bounds;
  p.id = id;
  return p;
}

class WindowModel : public ::testing::Test {
 protected:
  // A form whose class procedure logs as "C" and answers 7.
  HWND MakeForm(HWND parent = 0) {
    classProc_ = MakeWindowProc([this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      log_.push_back("C:" + std::to_string(msg));
      if (msg == WM_DESTROY) destroyedAlive_.push_back(IsWindow(h) != FALSE);
      DefWindowProc(h, msg, w, l);
      return 7;
    });
    CreateParams p;
    p.windowClass = parent == 0 ? WindowClass::Form : WindowClass::Button;
    p.parent = parent;
    p.style = parent == 0 ? (WS_CAPTION | WS_THICKFRAME) : 0;
    p.bounds = RECT{100, 100, 269, 200};
    p.proc = classProc_;
    return CreateWindow(p);
  }
  std::vector<std::string> Take() {
    auto out = log_;
    log_.clear();
    return out;
  }

  headless::HeadlessServer server_;
  std::vector<std::string> log_;
  std::vector<bool> destroyedAlive_;
  WNDPROC classProc_ = 0;
};

inline const std::string kDestroy = std::to_string(WM_DESTROY);

}  // namespace win_model_test
