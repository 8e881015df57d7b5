/*
 * Raises OnTimer from WM_TIMER messages sent to a hidden window that each timer owns; every setter
 * that changes something goes through UpdateTimer.
 */
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/Application.h"

namespace vcl {

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  handle_ = win::AllocateHWnd([this](win::TMessage& message) { WndProc(message); });
}

TTimer::~TTimer() {
  win::KillTimer(handle_, kTimerId);
  win::DeallocateHWnd(handle_);
}

void TTimer::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent e) {
  onTimer_ = std::move(e);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  // Stopping first makes any change start a full new interval; with no handler or an interval of 0
  // the timer stays stopped.
  win::KillTimer(handle_, kTimerId);
  if (enabled_ && interval_ > 0 && onTimer_) win::SetTimer(handle_, kTimerId, interval_);
}

void TTimer::WndProc(win::TMessage& message) {
  if (message.Msg != win::WM_TIMER || message.WParam != kTimerId) return;
  try {
    if (onTimer_) onTimer_(this);
  } catch (...) {
    // Keeps a handler's exception from leaving the window procedure.
    Application->HandleException(this);
  }
}

}  // namespace vcl
