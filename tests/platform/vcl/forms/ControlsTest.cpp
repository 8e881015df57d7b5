// The track bar, the label and the timer on the headless server: what the
// server shows, what the user's moves raise, and when time reaches a timer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

using namespace vcl;

namespace {

// Gives each test a form with a track bar and a label on a headless server. The form is not shown
// here, so a test that looks at windows calls Show first.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    Application->CreateForm(form_);
    form_->SetBounds(10, 10, 300, 200);
    bar_ = new TTrackBar(form_);
    bar_->SetParent(form_);
    bar_->SetBounds(8, 8, 200, 24);
    // Records the position and the tracking flag as they are during the call, so that a test can
    // compare the whole run of events.
    bar_->SetOnChange([this](TObject*) { changes_.push_back({bar_->Position(), bar_->Tracking()}); });
    label_ = new TLabel(form_);
    label_->SetParent(form_);
    label_->SetBounds(8, 40, 200, 17);
  }
  // Runs before the fixture's members are destroyed, so the forms take down their windows while
  // server_ still exists.
  void TearDown() override { Application->DestroyForms(); }

  struct Change {
    int position;
    bool tracking;
    bool operator==(const Change&) const = default;
  };

  headless::HeadlessServer server_;
  TForm* form_ = nullptr;
  TTrackBar* bar_ = nullptr;
  TLabel* label_ = nullptr;
  std::vector<Change> changes_;
};

TEST_F(Controls, TrackBarKeepsItsPositionInItsRangeWithAndWithoutAWindow) {
  struct Row {
    const char* name;
    int min, max, position;
    int shownMax, shownPosition;
  };
  const Row rows[] = {
      {"inside", 0, 100, 40, 100, 40},
      {"past the end", 0, 100, 140, 100, 100},
      {"before the start", 10, 100, -5, 100, 10},
      {"maximum below minimum", 50, 20, 30, 50, 50},
  };
  // The pass without a window has to come first, as the form stays shown once the second pass has
  // called Show.
  for (bool windowed : {false, true}) {
    for (const Row& row : rows) {
      if (windowed) form_->Show();
      // Starts each row from the same state, so that no row depends on the range or position the
      // one before left.
      bar_->SetRange(0, 10);
      bar_->SetPosition(0);
      bar_->SetRange(row.min, row.max);
      bar_->SetPosition(row.position);
      // In the last row the maximum 20 lies below the minimum 50 and is raised to 50. The range is
      // then the single value 50, and position 30 moves there too.
      EXPECT_EQ(bar_->Max(), row.shownMax) << row.name << " windowed " << windowed;
      EXPECT_EQ(bar_->Position(), row.shownPosition) << row.name << " windowed " << windowed;
      if (windowed) {
        const win::WindowInfo& shown = server_.Window(bar_->Handle());
        EXPECT_EQ(shown.windowClass, win::WindowClass::TrackBar);
        EXPECT_EQ(shown.rangeMax, row.shownMax) << row.name;
        EXPECT_EQ(shown.position, row.shownPosition) << row.name;
      }
    }
  }
  // A narrower range pulls the thumb in; the program's own moves raise nothing.
  bar_->SetRange(0, 1000);
  bar_->SetPosition(900);
  // Position 900 lies outside the new range 0 to 500, so it becomes 500, in the window as well.
  bar_->SetMax(500);
  EXPECT_EQ(server_.Window(bar_->Handle()).position, 500);
  EXPECT_TRUE(changes_.empty());
}

TEST_F(Controls, TrackBarRaisesOnChangeForTheUsersDragAndItsEnd) {
  bar_->SetRange(0, 1000);
  form_->Show();
  server_.DragThumb(bar_->Handle(), 300);
  server_.DragThumb(bar_->Handle(), 420);
  EXPECT_TRUE(bar_->Tracking());
  server_.MoveThumb(bar_->Handle(), 450);   // released there
  server_.MoveThumb(bar_->Handle(), 5000);  // a click past the end: clamped
  // The two drag steps come with tracking on and the release at 450 with it off. The click at 5000
  // arrives as 1000, the end of the range.
  EXPECT_EQ(changes_, (std::vector<Change>{{300, true}, {420, true}, {450, false}, {1000, false}}));
  EXPECT_FALSE(bar_->Tracking());
}

TEST_F(Controls, TrackBarStateSurvivesRecreationOfItsWindow) {
  form_->Show();
  bar_->SetRange(0, 60000);
  bar_->SetPosition(12345);
  const win::HWND old = bar_->Handle();
  // Changing the form style gives the form and its controls new windows; the ASSERT makes sure
  // that this happened, or the checks after it would prove nothing.
  form_->SetFormStyle(fsStayOnTop);
  ASSERT_NE(bar_->Handle(), old);
  EXPECT_EQ(server_.Window(bar_->Handle()).rangeMax, 60000);
  EXPECT_EQ(server_.Window(bar_->Handle()).position, 12345);
}

TEST_F(Controls, LabelShowsItsCaptionAndAlignment) {
  label_->SetCaption("1:23 / 4:56");
  label_->SetAlignment(taRightJustify);
  form_->Show();
  const win::WindowInfo& shown = server_.Window(label_->Handle());
  EXPECT_EQ(shown.windowClass, win::WindowClass::Static);
  EXPECT_EQ(shown.text, "1:23 / 4:56");
  EXPECT_TRUE(shown.style & win::SS_RIGHT);
  label_->SetCaption("--:--");
  // Asks the server again after the change, to see that a new caption reaches a window that is
  // already shown.
  EXPECT_EQ(server_.Text(label_->Handle()), "--:--");
}

TEST_F(Controls, TimerRunsOnlyWhileEnabledWithAHandlerAndComesDueWhenTimePasses) {
  auto* timer = new TTimer(form_);
  int ticks = 0;
  EXPECT_TRUE(server_.Timers().empty());  // no handler yet: nothing runs
  timer->SetInterval(200);
  timer->SetOnTimer([&](TObject*) { ++ticks; });
  ASSERT_EQ(server_.Timers().size(), 1u);
  // The map's value is the interval in milliseconds.
  EXPECT_EQ(server_.Timers().begin()->second, 200u);
  server_.ElapseTimers();
  server_.ElapseTimers();
  EXPECT_EQ(ticks, 2);
  timer->SetEnabled(false);
  EXPECT_TRUE(server_.Timers().empty());
  // The result 0 says that no timer was due, and the count stays at 2.
  EXPECT_EQ(server_.ElapseTimers(), 0);
  EXPECT_EQ(ticks, 2);
  timer->SetEnabled(true);
  timer->SetInterval(0);  // an interval of 0 stops it as well
  EXPECT_TRUE(server_.Timers().empty());
  // The timer is still enabled and has its handler, so a period above 0 is enough to start it
  // again.
  timer->SetInterval(100);
  // A handler that stops its own timer is not called again.
  timer->SetOnTimer([&](TObject*) {
    ++ticks;
    timer->SetEnabled(false);
  });
  server_.ElapseTimers();
  // The handler switched the timer off during the first call, so this one finds nothing to run and
  // the count goes from 2 to 3 only.
  server_.ElapseTimers();
  EXPECT_EQ(ticks, 3);
  // A freed timer leaves nothing behind.
  timer->SetEnabled(true);
  // The timer is running again at this point, so the delete itself has to stop it. Its owner form_
  // must not free it a second time.
  delete timer;
  EXPECT_TRUE(server_.Timers().empty());
}

TEST_F(Controls, AWindowsTimersEndWithIt) {
  form_->Show();
  const win::HWND hwnd = form_->Handle();
  ASSERT_EQ(win::SetTimer(hwnd, 7, 5), 7u);
  // Asked for 5, the timer gets 10.
  EXPECT_EQ(win::TimerInterval(hwnd, 7), 10u);  // the shortest period
  EXPECT_EQ(win::SetTimer(12345, 1, 100), 0u);  // no such window
  form_->SetFormStyle(fsStayOnTop);             // the window is re-created
  // The old handle no longer has the timer, and the new window does not inherit it; killing it
  // afterwards reports false.
  EXPECT_EQ(win::TimerInterval(hwnd, 7), 0u);
  EXPECT_TRUE(server_.Timers().empty());
  EXPECT_FALSE(win::KillTimer(hwnd, 7));
}

}  // namespace
