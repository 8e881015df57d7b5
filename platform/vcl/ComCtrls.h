// The common controls the program uses: the track bar.
//
// TTrackBar is a horizontal slider over Min..Max whose thumb stands at
// Position. Its range and position live in its window's record while it has
// a window (win::TrackBarSetRange), so the window servers show exactly what
// the control holds; the position is always kept inside the range.
//
// OnChange is raised for the user's moves only, as the list box's OnClick is
// for the user's selections: a position the program sets raises nothing, so
// a form that follows a playing piece with the thumb does not hear its own
// updates as requests. While the user holds the thumb, Tracking() is true;
// the move that releases it (or a click on the track, or a key) raises
// OnChange with Tracking() false.
#pragma once

#include "platform/vcl/Controls.h"

namespace vcl {

class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TComponent* owner);
  ~TTrackBar() override;

  int Min() const;
  int Max() const;
  int Position() const;
  void SetMin(int v) { SetRange(v, Max()); }
  void SetMax(int v) { SetRange(Min(), v); }
  // Both ends at once (a maximum below the minimum is raised to it); the
  // position moves into the new range.
  void SetRange(int minimum, int maximum);
  void SetPosition(int v);

  // True from the user's first drag of the thumb until it is released.
  bool Tracking() const { return tracking_; }

  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }

 protected:
  void CreateParams(win::CreateParams& params) override;
  void InitializeWindow() override;
  void WndProc(win::TMessage& message) override;
  void ScrollNotify(win::WORD code) override;

 private:
  // The range and position while there is no window.
  int min_ = 0;
  int max_ = 10;
  int position_ = 0;
  bool tracking_ = false;
  TNotifyEvent onChange_;
};

}  // namespace vcl
