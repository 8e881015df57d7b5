#include "platform/qt/Identity.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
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
    builtIn.addFile(QStringLiteral(":/orvella/orvella-%1.png").arg(size), QSize(size, size));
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
