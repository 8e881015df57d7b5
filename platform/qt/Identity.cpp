#include "platform/qt/Identity.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

// The built-in icon (orvella_icons.qrc) lives in a static library: its
// initialiser is called by name so that the linker keeps it.
static void InitIconResource() { Q_INIT_RESOURCE(orvella_icons); }

namespace qtserver {

bool InstallDesktopIdentity() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return false;
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  // The installed theme's icon when there is one; the same drawing, built
  // into the program, for a program that runs from its build folder.
  InitIconResource();
  QIcon builtIn;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // Read as PNG by name: a reader that finds the format itself (as
    // QIcon::addFile's does) first loads every installed image-format
    // plugin to ask whether it reads PNG, before the window shows.
    QImageReader reader(QStringLiteral(":/orvella/orvella-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) builtIn.addPixmap(QPixmap::fromImage(image));
  }
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvella"), builtIn));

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
