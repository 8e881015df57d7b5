#include "platform/qt/Identity.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "IconPixels.h"

// The built-in icon's large sizes (orvella_icons.qrc) live in a static
// library: its initialiser is called by name so that the linker keeps it.
static void InitIconResource() { Q_INIT_RESOURCE(orvella_icons); }

namespace qtserver {

namespace {

// The sizes a task bar or a window's title shows are set before the window
// is shown, from pixels built in (IconPixels.h): nothing to decode, no image
// plugin to find. The large ones (a switcher's) and the theme's icon come
// once it is on screen, as decoding them and reading the icon theme's index
// take longer than everything else the program does for its icon.
constexpr int kLaterSizes[] = {128, 256};

void AddBuiltInPixels(QIcon& icon) {
  for (const icon::IconImage& built : icon::kIconImages) {
    // The image reads the pixels where they are; the pixmap is its copy in
    // the display's format.
    const QImage image(reinterpret_cast<const uchar*>(built.pixels), built.size, built.size,
                       QImage::Format_ARGB32);
    icon.addPixmap(QPixmap::fromImage(image));
  }
}

void AddBuiltIn(QIcon& icon, int size) {
  // Read as PNG by name: a reader that finds the format itself (as
  // QIcon::addFile's does) first loads every installed image-format plugin
  // to ask whether it reads PNG.
  QImageReader reader(QStringLiteral(":/orvella/orvella-%1.png").arg(size), "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
}

class IconCompleter;
// The completer that waits for a window, if any.
QPointer<IconCompleter> pendingCompleter;

// Completes the windows' icon after the first top-level window has been
// exposed and painted: the installed theme's icon when there is one, else
// the built-in one in every size.
class IconCompleter : public QObject {
 public:
  explicit IconCompleter(QIcon builtIn) : QObject(qApp), builtIn_(std::move(builtIn)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !done_) {
      auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed() && window->isTopLevel()) {
        done_ = true;
        qApp->removeEventFilter(this);
        pendingCompleter = nullptr;
        // Queued behind the painting of this expose.
        QTimer::singleShot(0, this, [this] {
          for (int size : kLaterSizes) AddBuiltIn(builtIn_, size);
          QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvella"), builtIn_));
          deleteLater();
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QIcon builtIn_;
  bool done_ = false;
};

}  // namespace

bool InstallDesktopIdentity() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return false;
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  InitIconResource();
  QIcon first;
  AddBuiltInPixels(first);
  QApplication::setWindowIcon(first);
  if (pendingCompleter == nullptr) pendingCompleter = new IconCompleter(first);

  static bool loaded = false;
  if (loaded) return true;
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  loaded = true;
  return true;
}

}  // namespace qtserver
