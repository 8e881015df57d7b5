/*
 * Keeps a track bar's range and position in its window while there is one, and in min_, max_ and
 * position_ otherwise. InitializeWindow copies the fields to a new window and WndProc copies them
 * back at WM_DESTROY, so the values outlive the window.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

namespace vcl {

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  width_ = 150;
  height_ = 45;
}

// Called while the object is still a TTrackBar, so that its own overrides can still be reached.
TTrackBar::~TTrackBar() { DestroyHandle(); }

int TTrackBar::Min() const {
  win::WindowInfo info;
  return (handle_ != 0 && win::GetWindowInfo(handle_, &info)) ? info.rangeMin : min_;
}

int TTrackBar::Max() const {
  win::WindowInfo info;
  return (handle_ != 0 && win::GetWindowInfo(handle_, &info)) ? info.rangeMax : max_;
}

int TTrackBar::Position() const { return handle_ != 0 ? win::TrackBarGetPosition(handle_) : position_; }

void TTrackBar::SetRange(int minimum, int maximum) {
  if (handle_ != 0) {
    win::TrackBarSetRange(handle_, minimum, maximum);
    return;
  }
  min_ = minimum;
  // A maximum below the minimum is raised to it: SetRange(10, 5) gives 10 to 10, and a position of
  // 3 becomes 10.
  max_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, min_, max_);
}

void TTrackBar::SetPosition(int v) {
  if (handle_ != 0) {
    win::TrackBarSetPosition(handle_, v);
    return;
  }
  position_ = std::clamp(v, min_, max_);
}

void TTrackBar::CreateParams(win::CreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = win::WindowClass::TrackBar;
}

void TTrackBar::InitializeWindow() {
  // The range goes first, so that the position is set against it.
  win::TrackBarSetRange(handle_, min_, max_);
  win::TrackBarSetPosition(handle_, position_);
}

void TTrackBar::WndProc(win::TMessage& message) {
  if (message.Msg == win::WM_DESTROY && handle_ != 0) {
    // The window goes: its range and position come back to the control.
    win::WindowInfo info;
    if (win::GetWindowInfo(handle_, &info)) {
      min_ = info.rangeMin;
      max_ = info.rangeMax;
      position_ = info.position;
    }
    tracking_ = false;
  }
  TWinControl::WndProc(message);
}

void TTrackBar::ScrollNotify(win::WORD code) {
  if (code == win::TB_THUMBTRACK) {
    tracking_ = true;
  } else if (code == win::TB_ENDTRACK) {
    // Cleared before onChange_ runs, so the handler of the last change sees the drag as over.
    tracking_ = false;
  } else {
    return;
  }
  if (onChange_) onChange_(this);
}

}  // namespace vcl
