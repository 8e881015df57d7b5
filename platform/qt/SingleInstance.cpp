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

// The user's cache folder, where the socket goes when neither the runtime
// folder nor /tmp offers a private place.
std::string CacheHome() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') return cache;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::string(home) + "/.cache";
  return {};
}

std::string RuntimeFolder() {
  return channel::InstanceFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", CacheHome());
}

// A path to show in a message: the start of a very long one.
std::string Shown(const std::string& path) { return path.size() <= 200 ? path : path.substr(0, 200) + "..."; }

// The listening side: the running program. The channel's server does the
// work; this gives it Qt's notifiers and a timer, and delivers the lists.
class Instance : public QObject {
 public:
  // Lists waiting for the main window to be shown, all together at most.
  static constexpr std::size_t kMaxPending = 32u << 20;

  Instance(int lockFd, std::function<win::HWND()> mainWindow)
      : lockFd_(lockFd), mainWindow_(std::move(mainWindow)) {
    qApp->installEventFilter(this);
    tick_.setInterval(channel::Server::kTick);
    connect(&tick_, &QTimer::timeout, this, [this] {
      if (server_) server_->Expire(channel::NowMs());
      Tick();
    });
  }
  ~Instance() override {
    // The socket goes before the lock: no later program listens there yet.
    server_.reset();
    for (auto& [fd, notifier] : notifiers_) delete notifier;
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  // Holding the lock, so that a socket found there is one left by a program
  // that ended without removing it.
  bool Listen(const std::string& path) {
    channel::Listener listener = channel::Listen(path);
    if (listener.fd < 0) return false;
    server_ = std::make_unique<channel::Server>(
        std::move(listener), [this](int fd, bool on) { Watch(fd, on); },
        [this](std::size_t bytes, std::size_t paths) {
          return pendingCost_ + Cost(bytes, paths) <= kMaxPending;
        },
        [this](std::vector<std::string> files) { Take(std::move(files)); });
    return true;
  }

  // The program is ending: hand-overs are refused from now on.
  void Ending() {
    if (server_) server_->Ending();
    Tick();
  }

  // Delivered as one drop once the main window has been shown; an empty
  // list brings the main window to the front.
  void Take(std::vector<std::string> files) {
    if (files.empty()) {
      Raise();
      return;
    }
    std::size_t bytes = 0;
    for (const std::string& f : files) bytes += f.size() + 1;
    pendingCost_ += Cost(bytes, files.size());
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
  // What a waiting list holds in memory, near enough.
  static std::size_t Cost(std::size_t bytes, std::size_t paths) { return bytes + paths * 48; }

  void Watch(int fd, bool on) {
    auto it = notifiers_.find(fd);
    if (on) {
      if (it == notifiers_.end()) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
          if (server_) server_->Ready(fd, channel::NowMs());
          Tick();
        });
        notifiers_[fd] = notifier;
      } else {
        it->second->setEnabled(true);
      }
    } else if (it != notifiers_.end()) {
      // The notifier may be the sender of the signal being handled: it goes
      // at the next turn of the loop. The listener's stays, disabled.
      it->second->setEnabled(false);
      if (server_ && fd == server_->ListenFd()) return;
      it->second->deleteLater();
      notifiers_.erase(it);
    }
  }

  // The timer runs only while the server has connections or waits to
  // accept again.
  void Tick() {
    const bool waiting = server_ && server_->Waiting();
    if (waiting && !tick_.isActive()) tick_.start();
    if (!waiting && tick_.isActive()) tick_.stop();
  }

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
    std::size_t bytes = 0;
    for (const std::string& f : files) bytes += f.size() + 1;
    pendingCost_ -= std::min(pendingCost_, Cost(bytes, files.size()));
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

  int lockFd_;
  std::function<win::HWND()> mainWindow_;
  std::unique_ptr<channel::Server> server_;
  std::map<int, QSocketNotifier*> notifiers_;
  QTimer tick_;
  std::deque<std::vector<std::string>> pending_;
  std::size_t pendingCost_ = 0;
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
  return folder.empty() ? std::string() : channel::SocketPathFor(folder, DisplayKey());
}

namespace {

// This process runs the program without a lock: a later start will not find
// it.
InstanceStart RunAlone(const std::vector<std::string>& files, std::function<win::HWND()> mainWindow) {
  TheInstance() = std::make_unique<Instance>(-1, std::move(mainWindow));
  TheInstance()->Take(files);
  return InstanceStart::kRun;
}

// Holding the lock: listens, on the usual socket or (something else lying
// there) on one of this process's own, and records where.
void BecomeTheProgram(int lockFd, const std::string& folder, const std::string& key) {
  channel::WriteRecord(lockFd, {});
  const std::string usual = channel::SocketPathFor(folder, key);
  const std::string own = channel::SocketPathFor(folder, key + "." + std::to_string(::getpid()));
  std::string why = "no socket path fits in " + folder;
  for (const std::string& path : {usual, own}) {
    if (path.empty()) continue;
    if (TheInstance()->Listen(path)) {
      channel::WriteRecord(lockFd, {channel::Record::Kind::kListening, path});
      return;
    }
    why = "cannot listen on " + path + " (" + std::strerror(errno) + ")";
  }
  std::fprintf(stderr, "orvella: %s; a second start will not find this one\n", why.c_str());
  channel::WriteRecord(lockFd, {channel::Record::Kind::kAlone, why});
}

}  // namespace

InstanceStart StartInstance(const std::vector<std::string>& given, std::function<win::HWND()> mainWindow) {
  // A path no file can have is refused here, as the system would refuse it.
  std::vector<std::string> files;
  for (const std::string& file : given) {
    if (channel::PathWithinBounds(file))
      files.push_back(file);
    else
      std::fprintf(stderr, "orvella: %s: %s\n", Shown(file).c_str(), std::strerror(ENAMETOOLONG));
  }
  if (!given.empty() && files.empty()) return InstanceStart::kFailed;

  const std::string folder = RuntimeFolder();
  if (folder.empty()) {
    // No private place for the socket: this program runs on its own.
    std::fprintf(stderr, "orvella: no runtime folder of this user; a second start will not find this one\n");
    return RunAlone(files, std::move(mainWindow));
  }
  const std::string key = DisplayKey();
  const std::string lockPath = folder + "/orvella-" + key + ".lock";
  const int lockFd = channel::OpenLock(lockPath);
  if (lockFd < 0) {
    std::fprintf(stderr, "orvella: cannot use the lock file %s (%s); this program runs on its own\n",
                 lockPath.c_str(), std::strerror(errno));
    return RunAlone(files, std::move(mainWindow));
  }
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      TheInstance() = std::make_unique<Instance>(lockFd, std::move(mainWindow));
      BecomeTheProgram(lockFd, folder, key);
      TheInstance()->Take(files);
      return InstanceStart::kRun;
    }
    const channel::Record record = channel::ReadRecord(lockFd);
    if (record.kind == channel::Record::Kind::kAlone) {
      ::close(lockFd);
      std::fprintf(stderr, "orvella: the running program cannot be reached (%s); this one runs on its own\n",
                   record.text.c_str());
      return RunAlone(files, std::move(mainWindow));
    }
    // The program's socket, when it has said where it is (only ever in the
    // folder of the lock).
    if (record.kind == channel::Record::Kind::kListening && record.text.rfind(folder + "/", 0) == 0 &&
        record.text.find('/', folder.size() + 1) == std::string::npos) {
      switch (channel::HandOver(record.text, files, kAnswerMs)) {
        case channel::HandOverResult::kTaken: ::close(lockFd); return InstanceStart::kHandedOver;
        case channel::HandOverResult::kRefused:
          ::close(lockFd);
          std::fprintf(stderr, "orvella: the running program refused the files (too many or too long)\n");
          return InstanceStart::kFailed;
        case channel::HandOverResult::kNoAnswer:
          ::close(lockFd);
          std::fprintf(stderr, "orvella: the running program (%s) does not answer\n", record.text.c_str());
          return InstanceStart::kFailed;
        case channel::HandOverResult::kEnding:
        case channel::HandOverResult::kNotListening: break;  // it ends, or starts: the lock tells soon
      }
    }
    ::usleep(100 * 1000);
  }
  ::close(lockFd);
  std::fprintf(stderr, "orvella: the running program (%s) does not answer\n", lockPath.c_str());
  return InstanceStart::kFailed;
}

void RefuseHandOvers() {
  if (TheInstance()) TheInstance()->Ending();
}

void EndInstance() { TheInstance().reset(); }

}  // namespace qtserver
