#include "hooks/HookInstance.h"

#include <utility>

// What a procedure value stands for. While `detached` is false the value calls
// the component's handler; once detached it forwards to `prev` on `window`.
// (The handler is kept after detaching: Remove may run inside it. It never
// runs once detached, so the instance it calls may be gone by then.)
struct THookInstance::Binding {
  Handler handler;
  win::WNDPROC self = 0;
  win::WNDPROC prev = 0;
  win::HWND window = 0;
  bool detached = false;
};

THookInstance::THookInstance(Handler handler) : handler_(std::move(handler)) { MakeBinding(); }

THookInstance::~THookInstance() {
  Remove();
  win::FreeObjectInstance(binding_->self);
}

void THookInstance::MakeBinding() {
  auto binding = std::make_shared<Binding>();
  binding->handler = [this](win::TMessage& Message) { Dispatch(Message); };
  binding->self = win::MakeObjectInstance([b = binding](win::TMessage& message) {
    if (!b->detached) {
      b->handler(message);
      return;
    }
    message.Result = win::CallWindowProc(b->prev, b->window, message.Msg, message.WParam, message.LParam);
    // The last message of the window: nothing can reach the value any more.
    if (message.Msg == win::WM_NCDESTROY) win::FreeObjectInstance(b->self);
  });
  binding_ = std::move(binding);
}

void THookInstance::Dispatch(win::TMessage& Message) {
  struct Restore {
    THookInstance* self;
    win::HWND wnd;
    win::WNDPROC prev;
    ~Restore() {
      self->messageWnd_ = wnd;
      self->messagePrev_ = prev;
    }
  } restore{this, messageWnd_, messagePrev_};
  messageWnd_ = window_;
  messagePrev_ = prev_;
  handler_(Message);
}

void THookInstance::CallPrev(win::TMessage& Message) const {
  Message.Result =
      win::CallWindowProc(messagePrev_, messageWnd_, Message.Msg, Message.WParam, Message.LParam);
}

win::WNDPROC THookInstance::Proc() const { return binding_->self; }

bool THookInstance::Install(win::HWND hwnd) {
  Remove();
  if (!win::IsWindow(hwnd)) return false;
  prev_ = win::SetWindowLong(hwnd, win::GWL_WNDPROC, binding_->self);
  window_ = hwnd;
  return true;
}

void THookInstance::Remove() {
  const win::HWND hwnd = std::exchange(window_, 0);
  if (hwnd == 0 || !win::IsWindow(hwnd)) return;
  if (win::GetWindowLong(hwnd, win::GWL_WNDPROC) == binding_->self) {
    win::SetWindowLong(hwnd, win::GWL_WNDPROC, prev_);
    return;
  }
  // Another hook went in after this one and still relies on this value:
  // leave it there as a pass-through and bind the component to a new one.
  binding_->prev = prev_;
  binding_->window = hwnd;
  binding_->detached = true;
  MakeBinding();
}
