#include "platform/qt/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

#include "platform/qt/QtWindowServer.h"
#include "platform/win/WindowServer.h"

namespace qtserver {

namespace {

// A hand-over: a 4-byte big-endian length, then the paths, each ended by a
// zero byte. The answer is one byte, kTaken, once the whole list is read.
constexpr char kTaken = 1;
constexpr quint32 kMaxMessage = 16u << 20;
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

QByteArray Encode(const std::vector<std::string>& files) {
  QByteArray body;
  for (const std::string& file : files) {
    body.append(file.data(), static_cast<qsizetype>(file.size()));
    body.append('\0');
  }
  QByteArray message(4, '\0');
  const auto size = static_cast<quint32>(body.size());
  for (int i = 0; i < 4; ++i) message[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  return message + body;
}

// The listening side: the running program.
class Instance : public QObject {
 public:
  Instance(int lockFd, std::function<win::HWND()> mainWindow)
      : lockFd_(lockFd), mainWindow_(std::move(mainWindow)) {
    qApp->installEventFilter(this);
  }
  ~Instance() override {
    if (server_ != nullptr) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  bool Listen(const QString& path) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that ended without removing it: the lock
    // says that no program holds it now.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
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

  void Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
      if (socket->bytesAvailable() > 0) Read(socket);
    }
  }

  void Read(QLocalSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (buffer.size() < 4) return;
    quint32 size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(buffer[i]);
    if (size > kMaxMessage) {
      buffers_.erase(socket);
      socket->abort();
      return;
    }
    if (static_cast<quint32>(buffer.size()) - 4 < size) return;
    std::vector<std::string> files;
    std::string current;
    for (qsizetype i = 4; i < 4 + static_cast<qsizetype>(size); ++i) {
      if (buffer[i] == '\0') {
        if (!current.empty()) files.push_back(current);
        current.clear();
      } else {
        current += buffer[i];
      }
    }
    buffers_.erase(socket);
    socket->write(&kTaken, 1);
    socket->flush();
    socket->disconnectFromServer();
    Take(std::move(files));
  }

  int lockFd_;
  std::function<win::HWND()> mainWindow_;
  QPointer<QLocalServer> server_;
  std::map<QLocalSocket*, QByteArray> buffers_;
  std::deque<std::vector<std::string>> pending_;
  bool shown_ = false;
  bool scheduled_ = false;
};

std::unique_ptr<Instance>& TheInstance() {
  static std::unique_ptr<Instance> instance;
  return instance;
}

// The starting side: hands the files to the running program.
enum class HandOverResult { kTaken, kNotListening, kNoAnswer };

HandOverResult HandOver(const QString& path, const std::vector<std::string>& files) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(1000)) return HandOverResult::kNotListening;
  socket.write(Encode(files));
  if (!socket.waitForBytesWritten(kAnswerMs)) return HandOverResult::kNoAnswer;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(kAnswerMs)) return HandOverResult::kNoAnswer;
  }
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == kTaken ? HandOverResult::kTaken
                                                          : HandOverResult::kNoAnswer;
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
  const QString path = QString::fromLocal8Bit(socketPath.c_str());
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      TheInstance() = std::make_unique<Instance>(lockFd, std::move(mainWindow));
      if (!TheInstance()->Listen(path)) {
        std::fprintf(stderr, "orvella: cannot listen on %s; a second start will not find this one\n",
                     socketPath.c_str());
      }
      TheInstance()->Take(files);
      return InstanceStart::kRun;
    }
    // Another program holds the lock: it listens once it has started.
    const HandOverResult result = HandOver(path, files);
    if (result == HandOverResult::kTaken) {
      ::close(lockFd);
      return InstanceStart::kHandedOver;
    }
    if (result == HandOverResult::kNoAnswer) break;
    QThread::msleep(100);
  }
  ::close(lockFd);
  std::fprintf(stderr, "orvella: the running program (%s) does not answer\n", socketPath.c_str());
  return InstanceStart::kFailed;
}

void EndInstance() { TheInstance().reset(); }

}  // namespace qtserver
