// The start-up probe: when the environment variable ORVELLA_STARTUP_PROBE is
// set (to anything), once the first top-level window of the process to be
// exposed on screen has been painted (the expose handled, its contents drawn
// and flushed to the window), one line goes to standard error:
//
//   orvella-startup-probe shown <CLOCK_MONOTONIC nanoseconds> cpu <nanoseconds>
//
// The second figure is the CPU time the whole process (all its threads) has
// used until then (CLOCK_PROCESS_CPUTIME_ID), read at the same moment: what
// the process does after its first paint is not counted, however late the
// line is read.
//
// The start-up benchmark (bench/startup) starts a program, reads that line and
// subtracts its own start time; the desktop smoke test waits for it. It is
// header-only so that the benchmark's minimal Qt program uses the very same
// hook without linking anything of Orvella.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qtserver {

class StartupProbe : public QObject {
 public:
  // Installs the probe on the running application when the variable asks
  // for it; does nothing otherwise, or when it was installed before.
  static void InstallIfAsked() {
    static bool installed = false;
    if (installed || std::getenv("ORVELLA_STARTUP_PROBE") == nullptr ||
        QCoreApplication::instance() == nullptr) {
      return;
    }
    installed = true;
    QCoreApplication::instance()->installEventFilter(new StartupProbe(QCoreApplication::instance()));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      auto* window = qobject_cast<QWindow*>(watched);
      if (window != nullptr && window->isExposed() && window->isTopLevel()) {
        // The expose is painted while it is handled, after this filter: the
        // stamp waits for the queue to come back, so that it counts the first
        // paint (and the fonts it loads) as a user sees it.
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &StartupProbe::Stamp, Qt::QueuedConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  explicit StartupProbe(QObject* parent) : QObject(parent) {}

  void Stamp() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    char line[96];
    int n = std::snprintf(line, sizeof line, "orvella-startup-probe shown %lld cpu %lld\n",
                          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                          static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    if (n > 0) {
      [[maybe_unused]] ssize_t written = ::write(2, line, static_cast<size_t>(n));
    }
    deleteLater();
  }
};

}  // namespace qtserver
