// A stand-in for a file manager in the desktop smoke test: a small window
// titled "drag-source" at 600, 100; pressing the mouse in it starts a drag of
// the paths given on the command line as file URLs (text/uri-list), offering
// copy and move as file managers do. Prints how the drag ended and exits
// five seconds later.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle("drag-source");
    setGeometry(600, 100, 120, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    std::printf("drag ended: %s\n", done == Qt::CopyAction   ? "copy"
                                    : done == Qt::MoveAction ? "move"
                                                             : "ignored");
    std::fflush(stdout);
    // A file manager keeps running: the target may still be reading the data.
    QTimer::singleShot(5000, qApp, &QApplication::quit);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  Source source(urls);
  source.show();
  return app.exec();
}
