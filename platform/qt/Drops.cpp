#include "platform/qt/Drops.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>

#include "platform/qt/QtWindowServer.h"
#include "platform/win/Drop.h"

namespace qtserver {

std::vector<std::string> DroppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    // The URL's percent-encoded bytes are the path's bytes, whatever their
    // encoding: a name that is not UTF-8 (CP932 from an old unpacker) must
    // not become replacement characters on its way through a QString.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    if (!path.isEmpty()) paths.emplace_back(path.constData(), static_cast<size_t>(path.size()));
  }
  return paths;
}

void ApplyAcceptDrops(QWidget* widget, bool accept) {
  widget->setAcceptDrops(accept);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) area->viewport()->setAcceptDrops(accept);
}

void QtWindowServer::AcceptDropsChanged(win::HWND hwnd, bool accept) {
  if (QWidget* widget = WidgetOf(hwnd)) ApplyAcceptDrops(widget, accept);
}

bool QtWindowServer::OnDragEvent(win::HWND hwnd, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (win::AcceptsDrops(hwnd) && !DroppedPaths(drag->mimeData()).empty()) {
        drag->setDropAction(Qt::CopyAction);  // never let the source move or delete its files
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths = DroppedPaths(drop->mimeData());
      if (!win::AcceptsDrops(hwnd) || paths.empty()) {
        drop->ignore();
        return true;
      }
      // The point in the client coordinates of the window: those of the
      // form's widget, or of a list's or memo's viewport (its client area,
      // inside its frame).
      const QPoint at = drop->position().toPoint();
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // Delivered once the desktop's drag has ended, as the target platform
      // posts its drop message: a handler that opens a message box or takes
      // long does not hold the file manager.
      const win::POINT point{at.x(), at.y()};
      QMetaObject::invokeMethod(
          Context(),
          [this, hwnd, paths = std::move(paths), point] {
            if (win::IsWindow(hwnd)) Report([&] { win::ReportDrop(hwnd, paths, point); });
          },
          Qt::QueuedConnection);
      return true;
    }
    default: return false;
  }
}

}  // namespace qtserver
