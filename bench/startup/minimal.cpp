// The baseline of the start-up benchmark: the smallest Qt 6 Widgets program
// that shows a window, with the same start-up probe as Orvella.
#include <QApplication>
#include <QWidget>

#include "platform/qt/StartupProbe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qtserver::StartupProbe::InstallIfAsked();
  QWidget window;
  window.resize(161, 73);
  window.setWindowTitle("minimal");
  window.show();
  return app.exec();
}
