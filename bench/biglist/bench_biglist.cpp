// The program's main window on the desktop window server (Qt on the X
// display the benchmark gives it), with a folder of many MIDI files dropped
// on it, timed from inside at each step a user waits for:
//
//   bench_biglist drop FOLDER
// prints one line, in milliseconds from the drop:
//   entries <n> handled <t> shown <t> answers <t> cpu <t>
// handled: the drop handler returned (the folder searched, the list filled);
// shown: the list's viewport painted the new entries; answers: an event
// posted after that came back through the event loop (the window takes
// input again, the painted list flushed to the display); cpu: the process's
// CPU time over the same span. The drop comes 1.5 s after the window is
// shown.
//
//   bench_biglist input FOLDER
// drops the folder, then times the user's inputs in the full list, each from
// the posted input event to the end of the paint that shows its effect:
//   scroll <max> <median>  (wheel turns, three rows each, down the list)
//   select <max> <median>  (clicks on a row of the viewport)
//   next <max> <median>    ("次": the next entry selected and opened)
//   resize <max> <median>  (the window 8 pixels taller or shorter)
// with <n> of each. The folder's files must be MIDI files that open (the
// sound goes to SDL's dummy driver).
//
//   bench_biglist list FOLDER
// prints the list's entries after the drop, one a line.
#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WindowServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double CpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Counts the paints of a widget.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

// Runs the event loop until `watch` saw a paint more than `before` and the
// loop has nothing left to do; false after 20 s.
bool UntilPainted(const PaintWatch& watch, int before) {
  const Clock::time_point start = Clock::now();
  while (watch.paints <= before) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (Ms(start, Clock::now()) > 20000) return false;
  }
  return true;
}

// A round trip through the event loop: posts an event and runs the loop
// until it arrives.
class Echo : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    arrived = true;
    return true;
  }
  void RoundTrip() {
    arrived = false;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    while (!arrived) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  bool arrived = false;
};

void Settle() {
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Runs the event loop for a second and a half, in which the start-up's own
// work in other threads (loading the SoundFont) ends. (The program is never
// quite idle: the synthesizer renders on its sound thread.)
void UntilStartedUp() {
  const Clock::time_point from = Clock::now();
  while (Ms(from, Clock::now()) < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// "max median" of the times.
std::string Figures(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  char line[64];
  std::snprintf(line, sizeof line, "%.2f %.2f %zu", t.back(), t[t.size() / 2], t.size());
  return line;
}

void Click(QWidget* widget, QPoint at) {
  const QPointF local(at), global(widget->mapToGlobal(at));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "drop") != 0 && std::strcmp(argv[1], "input") != 0 &&
                    std::strcmp(argv[1], "list") != 0)) {
    std::fprintf(stderr, "usage: %s drop|input|list FOLDER\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  ::setenv("ORVELLA_AUDIO_DRIVER", "dummy", 1);
  int qtArgc = 1;
  qtserver::QtWindowServer server(qtArgc, argv);
  vcl::Application->Initialize();
  vcl::Application->SetTitle("orvella");
  vcl::Application->CreateForm(Fmain);
  vcl::Application->CreateForm(FMemo);
  Fmain->Show();
  Settle();
  UntilStartedUp();
  auto* list = qobject_cast<QAbstractItemView*>(server.WidgetOf(Fmain->LBfiles->Handle()));
  if (list == nullptr || !list->isVisible()) {
    std::fprintf(stderr, "the list is not shown\n");
    return 1;
  }
  PaintWatch painted(list->viewport());
  Echo echo;

  const int before = painted.paints;
  const double cpu0 = CpuMs();
  const Clock::time_point start = Clock::now();
  if (!win::ReportDrop(Fmain->Handle(), {argv[2]}, {20, 60})) {
    std::fprintf(stderr, "the window took no drop\n");
    return 1;
  }
  const Clock::time_point handled = Clock::now();
  if (!UntilPainted(painted, before)) {
    std::fprintf(stderr, "the list was not painted\n");
    return 1;
  }
  const Clock::time_point shown = Clock::now();
  echo.RoundTrip();
  const Clock::time_point answers = Clock::now();
  const double cpu = CpuMs() - cpu0;
  const int entries = Fmain->LBfiles->Items()->Count();

  if (mode == "drop") {
    std::printf("entries %d handled %.1f shown %.1f answers %.1f cpu %.1f\n", entries, Ms(start, handled),
                Ms(start, shown), Ms(start, answers), cpu);
  } else if (mode == "list") {
    for (int i = 0; i < entries; ++i) std::printf("%s\n", Fmain->LBfiles->Items()->Get(i).c_str());
  } else {
    Settle();
    auto* next = server.WidgetOf(Fmain->BNext->Handle());
    // Once, untimed: the first piece loads the SoundFont.
    Click(next, next->rect().center());
    UntilPainted(painted, painted.paints);
    Settle();
    std::vector<double> scroll, select, step;
    constexpr int kTimes = 30;
    for (int i = 0; i < kTimes; ++i) {
      const int n = painted.paints;
      const QPointF at(list->viewport()->rect().center());
      const Clock::time_point t = Clock::now();
      QCoreApplication::postEvent(
          list->viewport(), new QWheelEvent(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
      if (!UntilPainted(painted, n)) return 1;
      scroll.push_back(Ms(t, Clock::now()));
    }
    for (int i = 0; i < kTimes; ++i) {
      const int n = painted.paints;
      const QPoint at(20, 4 + (i % 5) * list->sizeHintForRow(0));
      const Clock::time_point t = Clock::now();
      Click(list->viewport(), at);
      if (!UntilPainted(painted, n)) return 1;
      select.push_back(Ms(t, Clock::now()));
      Settle();
    }
    for (int i = 0; i < kTimes; ++i) {
      const int n = painted.paints;
      const int was = Fmain->LBfiles->ItemIndex();
      const Clock::time_point t = Clock::now();
      Click(next, next->rect().center());
      if (!UntilPainted(painted, n)) return 1;
      step.push_back(Ms(t, Clock::now()));
      if (Fmain->LBfiles->ItemIndex() != was + 1) {
        std::fprintf(stderr, "次 went from %d to %d\n", was, Fmain->LBfiles->ItemIndex());
        return 1;
      }
      Settle();
    }
    // The window made taller and shorter by 8 pixels, to the list's paint.
    std::vector<double> resize;
    QWidget* form = server.WidgetOf(Fmain->Handle());
    for (int i = 0; i < kTimes; ++i) {
      const int n = painted.paints;
      const Clock::time_point t = Clock::now();
      form->resize(form->width(), form->height() + (i % 2 == 0 ? 8 : -8));
      if (!UntilPainted(painted, n)) return 1;
      resize.push_back(Ms(t, Clock::now()));
      Settle();
    }
    std::printf("entries %d scroll %s select %s next %s resize %s\n", entries, Figures(scroll).c_str(),
                Figures(select).c_str(), Figures(step).c_str(), Figures(resize).c_str());
  }
  vcl::Application->DestroyForms();
  return 0;
}
