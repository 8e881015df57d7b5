#include "platform/qt/SessionEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/qt/SingleInstance.h"
#include "platform/win/Context.h"
#include "platform/win/Messages.h"
#include "platform/win/Module.h"
#include "platform/win/Window.h"

#ifdef ORVELLA_WITH_XCB
#include <xcb/xcb.h>
#endif

namespace qtserver {

namespace {

int signalPipe[2] = {-1, -1};

// Set on the user-interface thread once a signal or the session's end has
// ended the loop; a test's platform reset clears them, as for a fresh process.
bool nobodyToAnswer = false;
int unshownErrors = 0;
// The initializer registers the reset as a side effect during static initialization; the bool
// itself carries nothing.
const bool kResetRegistered = [] {
  win::Context::Current().AddReset([] {
    nobodyToAnswer = false;
    unshownErrors = 0;
  });
  return true;
}();

extern "C" void OnSignal(int number) {
  const int saved = errno;
  // An unpack under way ends at its next member, not minutes later.
  win::InterruptLibraries();
  const char byte = static_cast<char>(number);
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Ends the loop as Esc does; a modal box is closed first, since its own loop
// runs until it is answered.
void EndTheLoop() {
  nobodyToAnswer = true;
  // A start from now on is told that this program ends, and runs itself.
  RefuseHandOvers();
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  win::PostQuitMessage(0);
}

class QuitFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
      EndTheLoop();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

std::function<void()>& DisplayLossSave() {
  static auto* save = new std::function<void()>();  // kept until exit
  return *save;
}
std::atomic<bool> armed{false};
std::thread::id armedThread;
QtMessageHandler previousHandler = nullptr;

bool DisplayConnectionBroken() {
#ifdef ORVELLA_WITH_XCB
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr && x11->connection() != nullptr && xcb_connection_has_error(x11->connection()) != 0;
#else
  return false;
#endif
}

// Qt says why it ends the process on its way out: that is the last moment
// to save, while the program is still whole.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Messages can come from any thread, but only the arming thread may run the save. Disarming
  // first keeps a message logged during the save from starting it again.
  if (armed && std::this_thread::get_id() == armedThread && DisplayConnectionBroken()) {
    armed = false;
    if (DisplayLossSave()) DisplayLossSave()();
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

void EndOnSignalsAndSessionEnd() {
  static bool installed = false;
  // Without an application the call leaves `installed` false, so a later call can still install.
  if (installed || QCoreApplication::instance() == nullptr) return;
  installed = true;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[64];
    bool any = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) any = true;
    if (any) EndTheLoop();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
  QCoreApplication::instance()->installEventFilter(new QuitFilter(QCoreApplication::instance()));
}

void ArmDisplayLoss(std::function<void()> save) {
  static bool installed = false;
  DisplayLossSave() = std::move(save);
  armedThread = std::this_thread::get_id();
  // Set last: a message handled on another thread that sees `armed` also sees the thread id stored
  // before it.
  armed = true;
  if (!installed) {
    installed = true;
    // Installed once only; a second time OnQtMessage would become its own previous handler and
    // recurse without end.
    previousHandler = qInstallMessageHandler(OnQtMessage);
  }
}

void DisarmDisplayLoss() { armed = false; }

bool WriteBoxInsteadOfShowing(const std::string& caption, const std::string& text, unsigned type,
                              int& answer) {
  if (!nobodyToAnswer) return false;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  // The low four bits of `type` select the buttons, the next four the icon: MB_YESNO with
  // MB_ICONERROR answers IDNO and adds one to the count.
  switch (type & 0x0F) {
    case win::MB_OK: answer = win::IDOK; break;
    case win::MB_YESNO: answer = win::IDNO; break;
    default: answer = win::IDCANCEL; break;
  }
  if ((type & 0xF0) == win::MB_ICONERROR) ++unshownErrors;
  return true;
}

int UnshownErrors() { return unshownErrors; }

}  // namespace qtserver
