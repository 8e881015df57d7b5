// The baseline of the start-up benchmark: the smallest Qt 6 Widgets program
// that shows a window like Orvella's, with the same start-up probe: a line of
// Japanese text (the main window's button captions) in the font the main
// window asks for, found through the same font substitutions, so that both
// programs pay for loading a Japanese face.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/Fonts.h"
#include "platform/qt/StartupProbe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qtserver::StartupProbe::InstallIfAsked();
  qtserver::InstallJapaneseFallbacks();
  QWidget window;
  window.resize(161, 73);
  window.setWindowTitle("minimal");
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLabel(QString::fromUtf8("次 前 停止 再開 設定"), &window);
  line->setFont(qtserver::MakeFont(win::FontSpec{"ＭＳ Ｐゴシック", 12, win::SHIFTJIS_CHARSET}));
  layout->addWidget(line);
  window.show();
  return app.exec();
}
