// Prints the MIME type that the desktop's database (as XDG_DATA_DIRS and
// XDG_DATA_HOME name it) gives each file, one line per file: "<type> <file>".
// Both the name and the content count, as in a file manager.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QMimeDatabase db;
  for (int i = 1; i < argc; ++i) {
    const QString type = db.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name();
    std::printf("%s %s\n", type.toUtf8().constData(), argv[i]);
  }
  return 0;
}
