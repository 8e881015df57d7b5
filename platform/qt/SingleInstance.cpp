#include "platform/qt/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/qt/InstanceChannel.h"
#include "platform/qt/QtWindowServer.h"
#include "platform/win/WindowServer.h"

namespace qtserver {

namespace {

// How long a start waits for a running program that is still starting (its
// lock is held but it does not listen yet) or busy (it answers only from its
// message loop, e.g. after an unpack).
constexpr int kConnectTries = 100;  // 100 ms apart
constexpr int kAnswerMs = 30000;

std::string DisplayKey() {
  std::string key;
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && display[0] != '\0') {
    key = display;
    // ":0" and ":0.0" are one display: the screen number goes.
    const std::size_t colon = key.rfind(':');
    const std::size_t dot = key.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) key.erase(dot);
  } else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && wayland[0] != '\0') {
    key = std::string("wayland-") + wayland;
  } else {
    key = QGuiApplication::platformName().toStdString();
  }
  for (char& c : key) {
    if (c == '/') c = '_';
  }
  return key;
}

bool IsOwnPrivateFolder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsOwnPrivateFolder(runtime)) return runtime;
  const std::string own = "/tmp/orvella-" + std::to_string(::getuid());
  ::mkdir(own.c_str(), 0700);
  return IsOwnPrivateFolder(own) ? own : std::string();
}

// The listening side: the running program.
class Instance : public QObject {
 public:
  Instance(int lockFd, std::function<win::HWND()> mainWindow)
      : lockFd_(lockFd), mainWindow_(std::move(mainWindow)) {
    qApp->installEventFilter(this);
  }
  ~Instance() override {
    for (auto& [fd, connection] : connections_) {
      delete connection.notifier;
      ::close(fd);
    }
    connections_.clear();
    delete listenNotifier_;
    // The socket goes before the lock: no later program listens there yet.
    channel::Close(listener_);
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  // Holding the lock, so that a socket found there is one left by a program
  // that ended without removing it.
  bool Listen(const std::string& path) {
    listener_ = channel::Listen(path);
    if (listener_.fd < 0) return false;
    listenNotifier_ = new QSocketNotifier(listener_.fd, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
  }

  // Delivered as one drop once the main window has been shown; an empty
  // list brings the main window to the front.
  void Take(std::vector<std::string> files) {
    if (files.empty()) {
      Raise();
      return;
    }
    pending_.push_back(std::move(files));
    Schedule();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !shown_ && !pending_.empty()) {
      auto* window = qobject_cast<QWindow*>(watched);
      QWidget* main = MainWidget();
      if (window != nullptr && window->isExposed() && main != nullptr && main->windowHandle() == window) {
        shown_ = true;
        Schedule();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* MainWidget() const {
    const win::HWND hwnd = mainWindow_ ? mainWindow_() : 0;
    auto* server = dynamic_cast<QtWindowServer*>(win::GetWindowServer());
    return hwnd != 0 && server != nullptr ? server->WidgetOf(hwnd) : nullptr;
  }

  // One drop per turn of the message loop, after what is queued now.
  void Schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      DeliverOne();
    });
  }

  void DeliverOne() {
    QWidget* main = MainWidget();
    if (!shown_ && main != nullptr && main->isVisible() && main->windowHandle() != nullptr &&
        main->windowHandle()->isExposed()) {
      shown_ = true;
    }
    if (!shown_ || main == nullptr || !main->isVisible() || pending_.empty()) return;
    std::vector<std::string> files = std::move(pending_.front());
    pending_.pop_front();
    // The drop's handler may run a nested loop (a message box) that takes
    // the next hand-over: everything it needs is taken off the queue first.
    win::ReportDrop(mainWindow_(), files, win::POINT{0, 0});
    if (!pending_.empty()) Schedule();
  }

  void Raise() {
    QWidget* main = MainWidget();
    if (main == nullptr) return;
    if (main->windowState() & Qt::WindowMinimized)
      main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->raise();
    main->activateWindow();
  }

  // One reader per connection, each read as its bytes arrive on the
  // user-interface thread.
  struct Connection {
    QSocketNotifier* notifier = nullptr;
    channel::Reader reader;
  };

  void Accept() {
    for (;;) {
      const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // EAGAIN: all taken; anything else: try at the next wake-up
      }
      if (!channel::PeerIsOwnUser(fd)) {
        ::close(fd);
        continue;
      }
      Connection& connection = connections_[fd];
      connection.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      connect(connection.notifier, &QSocketNotifier::activated, this, [this, fd] { Read(fd); });
    }
  }

  void Drop(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // The notifier may be the sender of the signal being handled: it goes
    // at the next turn of the loop.
    it->second.notifier->setEnabled(false);
    it->second.notifier->deleteLater();
    connections_.erase(it);
    ::close(fd);
  }

  void Read(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    channel::Reader& reader = it->second.reader;
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
      if (n <= 0) {
        Drop(fd);  // ended (or failed) before the whole list came
        return;
      }
      const channel::Reader::State state = reader.Feed(chunk, static_cast<std::size_t>(n));
      if (state == channel::Reader::State::kTooLarge) {
        Drop(fd);
        return;
      }
      if (state == channel::Reader::State::kDone) break;
    }
    std::vector<std::string> files = reader.TakeFiles();
    // One byte into an empty socket buffer: it does not block.
    (void)::send(fd, &channel::kTaken, 1, MSG_NOSIGNAL);
    Drop(fd);
    Take(std::move(files));
  }

  int lockFd_;
  std::function<win::HWND()> mainWindow_;
  channel::Listener listener_;
  QSocketNotifier* listenNotifier_ = nullptr;
  std::map<int, Connection> connections_;
  std::deque<std::vector<std::string>> pending_;
  bool shown_ = false;
  bool scheduled_ = false;
};

std::unique_ptr<Instance>& TheInstance() {
  static std::unique_ptr<Instance> instance;
  return instance;
}

}  // namespace

std::string InstanceSocketPath() {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/orvella-" + DisplayKey() + ".socket";
}

InstanceStart StartInstance(const std::vector<std::string>& files, std::function<win::HWND()> mainWindow) {
  const std::string socketPath = InstanceSocketPath();
  if (socketPath.empty()) {
    // No private place for the socket: this program runs on its own.
    std::fprintf(stderr, "orvella: no runtime folder of this user; a second start will not find this one\n");
    TheInstance() = std::make_unique<Instance>(-1, std::move(mainWindow));
    TheInstance()->Take(files);
    return InstanceStart::kRun;
  }
  const std::string lockPath = socketPath.substr(0, socketPath.size() - 7) + ".lock";
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      TheInstance() = std::make_unique<Instance>(lockFd, std::move(mainWindow));
      if (!TheInstance()->Listen(socketPath)) {
        std::fprintf(stderr, "orvella: cannot listen on %s (%s); a second start will not find this one\n",
                     socketPath.c_str(), std::strerror(errno));
      }
      TheInstance()->Take(files);
      return InstanceStart::kRun;
    }
    // Another program holds the lock: it listens once it has started.
    const channel::HandOverResult result = channel::HandOver(socketPath, files, kAnswerMs);
    if (result == channel::HandOverResult::kTaken) {
      ::close(lockFd);
      return InstanceStart::kHandedOver;
    }
    if (result == channel::HandOverResult::kNoAnswer) break;
    ::usleep(100 * 1000);
  }
  ::close(lockFd);
  std::fprintf(stderr, "orvella: the running program (%s) does not answer\n", socketPath.c_str());
  return InstanceStart::kFailed;
}

void EndInstance() { TheInstance().reset(); }

}  // namespace qtserver
