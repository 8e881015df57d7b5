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

// The windows get their icon once the first one is on screen and painted:
// a window that has an icon when it maps is held back by the window manager
// while it reads and scales the icon, so the first frame would come later.
// The sizes a task bar or a title shows are pixels built in (IconPixels.h):
// nothing to decode, no image plugin to find; the large ones (a switcher's)
// are decoded from PNG, and the installed theme's icon wins when there is one.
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

// Sets the windows' icon after the first top-level window has been exposed
// and painted: the installed theme's icon when there is one, else the
// built-in one in every size.
class IconCompleter : public QObject {
 public:
  IconCompleter() : QObject(qApp) { qApp->installEventFilter(this); }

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
          QIcon builtIn;
          AddBuiltInPixels(builtIn);
          for (int size : kLaterSizes) AddBuiltIn(builtIn, size);
          QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvella"), builtIn));
          deleteLater();
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
};

}  // namespace

bool InstallDesktopIdentity() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return false;
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  InitIconResource();
  if (pendingCompleter == nullptr) pendingCompleter = new IconCompleter();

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
