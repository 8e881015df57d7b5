// TTimer: a component that raises OnTimer every Interval milliseconds on the
// user-interface thread. It runs while Enabled is true, Interval is above 0
// and OnTimer is assigned, on a hidden window of its own (a win::SetTimer
// timer, whose WM_TIMER arrives there); any change of the three starts its
// clock anew. An exception from OnTimer goes to Application->HandleException.
#pragma once

#include "platform/vcl/Controls.h"

namespace vcl {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent e);

  // The hidden window whose timer it is (for tests, which let time pass).
  win::HWND Handle() const { return handle_; }
  static constexpr win::UINT kTimerId = 1;

 private:
  void UpdateTimer();
  void WndProc(win::TMessage& message);

  bool enabled_ = true;
  unsigned interval_ = 1000;
  TNotifyEvent onTimer_;
  win::HWND handle_ = 0;
};

}  // namespace vcl
