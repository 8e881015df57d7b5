// Work that waits for the first window on screen (WindowServer::WhenOnScreen)
// on the Qt window server: nothing runs before a top-level window has been
// exposed, all of it runs once one has (after what the first paint queued),
// and later requests run at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

#include "platform/qt/QtWindowServer.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "platform/win/WindowServer.h"

using namespace win;

namespace {

// Queues a mark once the first top-level window is exposed, as the start-up
// probe queues its stamp behind the painting of that expose.
class ExposeMark : public QObject {
 public:
  explicit ExposeMark(std::vector<int>& ran) : ran_(ran) { qApp->installEventFilter(this); }
  ~ExposeMark() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!seen_ && event->type() == QEvent::Expose && window != nullptr && window->isExposed()) {
      seen_ = true;
      QTimer::singleShot(0, this, [this] { ran_.push_back(0); });
    }
    return false;
  }

 private:
  std::vector<int>& ran_;
  bool seen_ = false;
};

TEST(QtOnScreen, WorkWaitsForTheFirstExposedWindow) {
  int argc = 0;
  auto server = std::make_unique<qtserver::QtWindowServer>(argc, nullptr);
  std::vector<int> ran;
  ExposeMark mark(ran);
  RunWhenOnScreen([&] { ran.push_back(1); });
  RunWhenOnScreen([&] { ran.push_back(2); });
  for (int i = 0; i < 5; ++i) server->ProcessEvents(false);
  EXPECT_TRUE(ran.empty());  // no window yet

  WNDPROC proc =
      MakeWindowProc([](HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(h, msg, w, l); });
  CreateParams p;
  p.windowClass = WindowClass::Form;
  p.text = "form";
  p.bounds = {10, 10, 10 + 169, 10 + 100};
  p.style = WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  p.proc = proc;
  const HWND form = CreateWindow(p);
  QWidget* widget = server->WidgetOf(form);
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->windowHandle()));
  for (int i = 0; i < 5 && ran.size() < 3; ++i) server->ProcessEvents(false);
  // After what the painting queued, in the order asked, each once.
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

  RunWhenOnScreen([&] { ran.push_back(3); });  // on screen already: at once
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 5; ++i) server->ProcessEvents(false);
  EXPECT_EQ(ran.size(), 4u);

  DestroyWindow(form);
  server.reset();
  FreeObjectInstance(proc);
  RunWhenOnScreen([&] { ran.push_back(4); });  // no server: at once
  EXPECT_EQ(ran.back(), 4);
}

}  // namespace
