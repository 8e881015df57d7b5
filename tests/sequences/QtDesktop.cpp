// The sequence suite on the desktop window server, on Qt's offscreen
// platform: clicks and keys are Qt input events on the widgets, drops come
// through Qt's window-system interface, as a desktop's do.
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "platform/qt/QtWindowServer.h"
#include "platform/qt/Widgets.h"
#include "tests/sequences/Desktop.h"

namespace sequences {

namespace {

// Finds the widget that shows a handle, feeds it a Qt event and then settles, so the resulting
// messages are handled before the action returns.
class QtDesktop final : public Desktop {
 public:
  // argc_ is declared ahead of server_, so it is already set when the server is built from it.
  QtDesktop() : server_(argc_, nullptr) {}

  void Click(win::HWND button) override {
    QTest::mouseClick(Widget(button), Qt::LeftButton);
    Settle();
  }
  void ClickEntry(win::HWND listBox, int index) override {
    // The cast gives null for a missing widget as well as for one of another kind, so both end in
    // the failure below.
    auto* list = dynamic_cast<qtserver::ListBoxWidget*>(Widget(listBox));
    if (list == nullptr || index < 0 || index >= list->count()) {
      ADD_FAILURE() << "no list entry " << index << " on window " << listBox;
      return;
    }
    // The rows of a Qt item view take mouse input on its viewport, not on the outer frame.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(index).center());
    Settle();
  }
  void PressKey(win::HWND hwnd, win::WORD virtualKey) override {
    QWidget* widget = Widget(hwnd);
    widget->window()->activateWindow();
    widget->setFocus();
    // Lets the focus change and its messages finish, so the key arrives at a window that already
    // has the focus.
    Settle();
    QTest::keyClick(widget, QtKey(virtualKey));
    Settle();
  }
  void Close(win::HWND form) override {
    Widget(form)->close();  // as the close box does: a close event on the window
    Settle();
  }
  bool Drop(win::HWND hwnd, const std::vector<std::string>& paths, win::POINT at) override {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime.setUrls(urls);
    QWidget* target = Widget(hwnd);
    QWindow* window = target->window()->windowHandle();
    // Qt wants the point in the top-level window: for a child at (0,24), the point (5,5) becomes
    // (5,29).
    const QPoint point = target->mapTo(target->window(), QPoint(at.x, at.y));
    // Qt delivers a drop only to a target that accepted the drag first, so the drag has to come
    // before it.
    QWindowSystemInterface::handleDrag(window, &mime, point, Qt::CopyAction, Qt::LeftButton, {});
    const QPlatformDropQtResponse r =
        QWindowSystemInterface::handleDrop(window, &mime, point, Qt::CopyAction, Qt::LeftButton, {});
    Settle();
    return r.isAccepted();
  }
  void Settle() override {
    // Handling a message can raise new server events and the other way round, so one pass is not
    // enough; the fixed number of rounds bounds the outer loop.
    for (int i = 0; i < 5; ++i) {
      server_.ProcessEvents(false);
      win::MSG msg;
      while (win::PeekMessage(&msg, true)) {
        // A quit message is taken off the queue but not acted on, so the test can go on after the
        // program asks to end.
        if (msg.message != win::WM_QUIT) win::DispatchMessage(msg);
      }
    }
  }

 private:
  QWidget* Widget(win::HWND hwnd) {
    QWidget* widget = server_.WidgetOf(hwnd);
    if (widget == nullptr) ADD_FAILURE() << "no widget shows window " << hwnd;
    return widget;
  }
  static Qt::Key QtKey(win::WORD virtualKey) {
    switch (virtualKey) {
      case win::VK_ESCAPE: return Qt::Key_Escape;
      // A key whose code differs between the two systems needs its own case, as Escape has.
      default: return static_cast<Qt::Key>(virtualKey);  // letters and digits are their ASCII codes
    }
  }

  int argc_ = 0;
  qtserver::QtWindowServer server_;
};

}  // namespace

std::unique_ptr<Desktop> MakeDesktop() { return std::make_unique<QtDesktop>(); }

}  // namespace sequences
