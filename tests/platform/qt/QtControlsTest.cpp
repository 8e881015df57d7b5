// The track bar, the label and the timer of the class library on the Qt
// server: a slider and a label that show the model's records, the user's
// moves of the slider reported as the model's scroll messages, timers run by
// Qt's clock, and a key a form takes for itself kept from the focused widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <string>
#include <vector>

#include "platform/qt/QtWindowServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class QtControls : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application->Initialize();
    vcl::Application->CreateForm(form_);
    form_->SetBounds(100, 100, 320, 200);
    form_->SetKeyPreview(true);
    form_->SetOnKeyDown([this](vcl::TObject*, win::WORD& key, vcl::TShiftState) {
      if (key == 0x20 && swallowSpace_) {
        ++spaces_;
        key = 0;
      }
    });
    bar_ = new vcl::TTrackBar(form_);
    bar_->SetParent(form_);
    bar_->SetBounds(8, 8, 200, 24);
    bar_->SetRange(0, 1000);
    bar_->SetOnChange([this](vcl::TObject*) { changes_.push_back({bar_->Position(), bar_->Tracking()}); });
    label_ = new vcl::TLabel(form_);
    label_->SetParent(form_);
    label_->SetBounds(8, 40, 200, 17);
    button_ = new vcl::TButton(form_);
    button_->SetParent(form_);
    button_->SetBounds(8, 64, 60, 25);
    button_->SetCaption("停止");
    button_->SetOnClick([this](vcl::TObject*) { ++clicks_; });
    form_->Show();
    QApplication::processEvents();
  }
  void TearDown() override { vcl::Application->DestroyForms(); }

  template <class W>
  W* Widget(vcl::TWinControl* control) {
    return qobject_cast<W*>(server_.WidgetOf(control->Handle()));
  }

  struct Change {
    int position;
    bool tracking;
    bool operator==(const Change&) const = default;
  };

  int argc_ = 0;
  qtserver::QtWindowServer server_{argc_, nullptr};
  vcl::TForm* form_ = nullptr;
  vcl::TTrackBar* bar_ = nullptr;
  vcl::TLabel* label_ = nullptr;
  vcl::TButton* button_ = nullptr;
  std::vector<Change> changes_;
  bool swallowSpace_ = true;
  int spaces_ = 0;
  int clicks_ = 0;
};

TEST_F(QtControls, SliderShowsTheRecordAndReportsOnlyTheUsersMoves) {
  QSlider* slider = Widget<QSlider>(bar_);
  ASSERT_NE(slider, nullptr);
  bar_->SetPosition(250);
  EXPECT_EQ(slider->maximum(), 1000);
  EXPECT_EQ(slider->value(), 250);
  EXPECT_TRUE(changes_.empty());  // the program's own move

  // The user drags the thumb, then lets it go.
  slider->setSliderDown(true);
  slider->setSliderPosition(400);
  slider->setSliderPosition(600);
  slider->setSliderDown(false);
  // A key on the focused slider: one step of a hundredth of the range.
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(changes_, (std::vector<Change>{{400, true}, {600, true}, {600, false}, {610, false}}));
  EXPECT_EQ(win::TrackBarGetPosition(bar_->Handle()), 610);
}

TEST_F(QtControls, LabelShowsItsCaptionAsPlainText) {
  label_->SetCaption("<b>曲名</b>");
  QLabel* shown = Widget<QLabel>(label_);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), QString("<b>曲名</b>"));
  EXPECT_EQ(shown->textFormat(), Qt::PlainText);
}

TEST_F(QtControls, TimerComesDueOnQtsClockUntilItIsStopped) {
  auto* timer = new vcl::TTimer(form_);
  int ticks = 0;
  timer->SetInterval(20);
  timer->SetOnTimer([&](vcl::TObject*) {
    if (++ticks == 3) timer->SetEnabled(false);
  });
  QElapsedTimer clock;
  clock.start();
  while (ticks < 3 && clock.elapsed() < 10000) QTest::qWait(10);
  EXPECT_EQ(ticks, 3);
  QTest::qWait(100);  // stopped by its own handler: no more
  EXPECT_EQ(ticks, 3);
}

TEST_F(QtControls, AKeyTheFormTakesDoesNotPressTheFocusedButton) {
  QPushButton* button = Widget<QPushButton>(button_);
  ASSERT_NE(button, nullptr);
  button->setFocus();
  QApplication::processEvents();
  for (bool swallow : {true, false}) {
    swallowSpace_ = swallow;
    spaces_ = 0;
    clicks_ = 0;
    QTest::keyClick(button, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(spaces_, swallow ? 1 : 0) << "swallowed " << swallow;
    EXPECT_EQ(clicks_, swallow ? 0 : 1) << "swallowed " << swallow;
  }
}

}  // namespace
