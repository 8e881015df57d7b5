// Where the widgets are: the records' bounds put on the widgets, and the
// user's moves and resizes of a form reported back.
//
// A top-level record's bounds are outer bounds with the frame insets of the
// target platform (FrameInsets). The widget's client area is those bounds
// less those insets, so children laid out in client coordinates fill it
// exactly, whatever frame the desktop's window manager draws around it. The
// widget's frame position is the record's left and top.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/qt/QtWindowServer.h"
#include "platform/win/Messages.h"

namespace qtserver {

namespace {

win::RECT InsetsOf(win::HWND hwnd) {
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info) || info.parent != 0) return {};
  return win::FrameInsets(info.style, info.exStyle);
}

}  // namespace

void QtWindowServer::BoundsChanged(win::HWND hwnd, const win::RECT& /*bounds*/) {
  if (QWidget* widget = WidgetOf(hwnd)) ApplyBounds(hwnd, widget);
}

void QtWindowServer::ApplyBounds(win::HWND hwnd, QWidget* widget) {
  if (!widget->isWindow()) {
    // A control reads its bounds alone: a list box's record holds all its
    // entries, which a resize of the window would otherwise copy.
    win::RECT b;
    if (!win::GetWindowBounds(hwnd, &b)) return;
    widget->setGeometry(b.left, b.top, std::max(0, win::RectWidth(b)), std::max(0, win::RectHeight(b)));
    return;
  }
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info)) return;
  const win::RECT& b = info.bounds;
  // A minimized or maximized window keeps its restored rectangle in the
  // record; the desktop sizes it in those states.
  if (widget->isVisible() && (widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return;
  const win::RECT in = win::FrameInsets(info.style, info.exStyle);
  const int clientWidth = win::ClampToLong(std::max(1LL, 0LL + b.right - b.left - in.left - in.right));
  const int clientHeight = win::ClampToLong(std::max(1LL, 0LL + b.bottom - b.top - in.top - in.bottom));
  if (info.style & win::WS_THICKFRAME) {
    // The smallest outer size the window's procedure allows, told to the
    // window manager as the client's minimum, so that a frame drag stops
    // there instead of springing back afterwards.
    win::MINMAXINFO limits;
    win::SendMessage(hwnd, win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LPARAM>(&limits));
    widget->setMinimumSize(std::max(0, limits.ptMinTrackSize.x - in.left - in.right),
                           std::max(0, limits.ptMinTrackSize.y - in.top - in.bottom));
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(clientWidth, clientHeight);
  } else {
    widget->setFixedSize(clientWidth, clientHeight);
  }
  widget->move(b.left, b.top);  // a window's position is its frame's
}

void QtWindowServer::OnUserMoveResize(win::HWND hwnd, QWidget* form) {
  if (!form->isVisible()) return;
  if (form->windowState() == Qt::WindowMaximized && win::IsZoomed(hwnd)) {
    // The desktop decides a maximized window's size (its work area less
    // whatever frame its window manager draws): the record takes it, so the
    // controls fill the widget.
    win::RECT current;
    if (!win::GetWindowBounds(hwnd, &current)) return;
    const win::RECT in = InsetsOf(hwnd);
    const QPoint at = form->mapToGlobal(QPoint(0, 0));
    const win::RECT now{at.x() - in.left, at.y() - in.top, at.x() + form->width() + in.right,
                        at.y() + form->height() + in.bottom};
    if (now.left != current.left || now.top != current.top || now.right != current.right ||
        now.bottom != current.bottom) {
      Report([hwnd, now] { win::ReportMaximizedBounds(hwnd, now); });
    }
    return;
  }
  if (form->windowState() != Qt::WindowNoState) return;
  win::RECT current;
  if (!win::GetWindowBounds(hwnd, &current)) return;
  const win::RECT in = InsetsOf(hwnd);
  const QPoint frame = form->pos();
  const win::RECT now{frame.x(), frame.y(), frame.x() + form->width() + in.left + in.right,
                      frame.y() + form->height() + in.top + in.bottom};
  if (now.left == current.left && now.top == current.top && now.right == current.right &&
      now.bottom == current.bottom) {
    return;  // our own change coming back from the desktop
  }
  Report([hwnd, now] { win::ReportMoveResize(hwnd, now); });
}

win::RECT QtWindowServer::ScreenRect() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 1024, 768};
  QRect r = screen->availableGeometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

std::vector<win::RECT> QtWindowServer::ScreenRects() const {
  std::vector<win::RECT> rects{ScreenRect()};
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == QGuiApplication::primaryScreen()) continue;
    const QRect r = screen->availableGeometry();
    rects.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  }
  return rects;
}

}  // namespace qtserver
