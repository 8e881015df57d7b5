#include "platform/qt/Mpris.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/qt/MediaControls.h"
#include "platform/win/AppCommand.h"
#include "platform/win/Drop.h"
#include "platform/win/Window.h"
#include "platform/win/WindowServer.h"

namespace qtserver {

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// How often the source is looked at for changes the clients are told of.
constexpr int kLookMs = 250;
// A position further than this from where playing on would have taken it
// was moved (a seek, a piece played again from its start).
constexpr std::int64_t kJumpMs = 1000;

}  // namespace

MprisService::MprisService(QDBusConnection bus, const media::NowPlayingSource* source,
                           std::function<win::HWND()> mainWindow)
    : bus_(std::move(bus)), source_(source), mainWindow_(std::move(mainWindow)) {
  new MprisRoot(this);
  new MprisPlayer(this);
  look_.setInterval(kLookMs);
  connect(&look_, &QTimer::timeout, this, [this] { Look(); });
}

MprisService::~MprisService() {
  if (!name_.isEmpty()) bus_.unregisterService(name_);
  bus_.unregisterObject(kPath);
}

bool MprisService::Start() {
  if (!bus_.registerObject(kPath, this)) return false;
  // The usual name, else one of this process's own, as MPRIS has it for a
  // second player of the same kind.
  for (const QString& name :
       {QString(kName), QString(kName) + QStringLiteral(".instance") + QString::number(::getpid())}) {
    if (bus_.registerService(name)) {
      name_ = name;
      break;
    }
  }
  if (name_.isEmpty()) {
    bus_.unregisterObject(kPath);
    return false;
  }
  const media::NowPlaying now = Now();
  told_ = {PlayerProperties(now), now.state.piece, now.state.positionMs, now.state.playing,
           std::chrono::steady_clock::now()};
  look_.start();
  return true;
}

void MprisService::Command(win::WORD command, win::WPARAM argument) {
  for (auto& waiting : waiting_) {
    if (waiting.first == command) {
      waiting.second = argument;
      return;
    }
  }
  waiting_.emplace_back(command, argument);
  // From the event loop, after the call's answer has gone out; never inside
  // another command (a message box it shows runs the loop).
  if (!delivering_) QTimer::singleShot(0, this, [this] { Deliver(); });
}

void MprisService::Open(const std::string& path) {
  opening_ = path;
  if (!delivering_) QTimer::singleShot(0, this, [this] { Deliver(); });
}

void MprisService::Deliver() {
  if (delivering_) return;
  delivering_ = true;
  if (!opening_.empty()) {
    const std::string path = std::exchange(opening_, std::string());
    const win::HWND main = mainWindow_ ? mainWindow_() : 0;
    if (main != 0 && win::IsWindow(main)) win::ReportDrop(main, {path}, win::POINT{0, 0});
  }
  while (!waiting_.empty()) {
    const auto [command, argument] = waiting_.front();
    waiting_.erase(waiting_.begin());
    const win::HWND main = mainWindow_ ? mainWindow_() : 0;
    if (main == 0 || !win::IsWindow(main)) continue;
    // "次" and "前" with an empty list warn in a box; the desktop's controls
    // were told that they cannot go anywhere (CanGoNext), so nothing happens.
    if ((command == win::APPCOMMAND_MEDIA_NEXTTRACK || command == win::APPCOMMAND_MEDIA_PREVIOUSTRACK) &&
        Now().entries == 0) {
      continue;
    }
    win::SendMessage(main, win::WM_APPCOMMAND, argument, win::MAKE_APPCOMMAND_LPARAM(command));
  }
  delivering_ = false;
  Look();
}

std::int64_t MprisService::PositionMs() const {
  for (const auto& [command, argument] : waiting_) {
    if (command == win::APPCOMMAND_SEEK) return static_cast<std::int64_t>(argument);
  }
  return Now().state.positionMs;
}

QString MprisService::PlaybackStatus(const media::NowPlaying& now) {
  const media::PlayerState& s = now.state;
  if (s.open && s.playing) return QStringLiteral("Playing");
  if (s.open && s.positionMs > 0 && (s.lengthMs < 0 || s.positionMs < s.lengthMs))
    return QStringLiteral("Paused");
  return QStringLiteral("Stopped");
}

// A piece is open, or "再開" would play the kept list's piece.
bool MprisService::CanPlay(const media::NowPlaying& now) { return now.state.open || now.resumable; }

QString MprisService::LoopStatus(media::PlayMode mode) {
  switch (mode) {
    case media::PlayMode::kRepeatOne: return QStringLiteral("Track");
    case media::PlayMode::kRepeatAll:
    case media::PlayMode::kShuffle: return QStringLiteral("Playlist");
    case media::PlayMode::kStop:
    case media::PlayMode::kContinuous: break;
  }
  return QStringLiteral("None");
}

bool MprisService::Shuffle(media::PlayMode mode) { return mode == media::PlayMode::kShuffle; }

QDBusObjectPath MprisService::TrackId(const media::NowPlaying& now) {
  if (!now.state.open) return QDBusObjectPath(kNoTrack);
  return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/Track/") + QString::number(now.state.piece));
}

QVariantMap MprisService::Metadata(const media::NowPlaying& now) {
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId(now)));
  if (!now.state.open) return map;
  if (now.state.lengthMs >= 0)
    map.insert(QStringLiteral("mpris:length"), qlonglong(now.state.lengthMs) * 1000);
  QString title = QString::fromStdString(now.info->title);
  if (title.isEmpty()) title = QUrl::fromLocalFile(QString::fromStdString(now.path)).fileName();
  map.insert(QStringLiteral("xesam:title"), title);
  map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(QString::fromStdString(now.path)).toString());
  return map;
}

QVariantMap MprisService::PlayerProperties(const media::NowPlaying& now) {
  return {
      {QStringLiteral("PlaybackStatus"), PlaybackStatus(now)},
      {QStringLiteral("LoopStatus"), LoopStatus(now.mode)},
      {QStringLiteral("Shuffle"), Shuffle(now.mode)},
      {QStringLiteral("Metadata"), Metadata(now)},
      {QStringLiteral("Volume"), now.state.volume / 100.0},
      {QStringLiteral("CanGoNext"), now.entries > 0},
      {QStringLiteral("CanGoPrevious"), now.entries > 0},
      {QStringLiteral("CanPlay"), CanPlay(now)},
      {QStringLiteral("CanPause"), CanPlay(now)},
      {QStringLiteral("CanSeek"), now.state.open && now.state.lengthMs > 0},
  };
}

void MprisService::Look() {
  const media::NowPlaying now = Now();
  const auto at = std::chrono::steady_clock::now();
  const QVariantMap properties = PlayerProperties(now);
  QVariantMap changed;
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
    if (told_.player.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  if (!changed.isEmpty()) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString(kPlayerInterface) << changed << QStringList();
    bus_.send(signal);
  }
  // The same piece somewhere else than where playing on had taken it.
  if (now.state.open && now.state.piece == told_.piece) {
    std::int64_t expected = told_.positionMs;
    if (told_.playing && now.state.playing)
      expected += std::chrono::duration_cast<std::chrono::milliseconds>(at - told_.at).count();
    const std::int64_t off = now.state.positionMs - expected;
    if (off > kJumpMs || off < -kJumpMs || (!told_.playing && !now.state.playing && off != 0)) {
      QDBusMessage signal = QDBusMessage::createSignal(kPath, kPlayerInterface, QStringLiteral("Seeked"));
      signal << qlonglong(now.state.positionMs) * 1000;
      bus_.send(signal);
    }
  }
  told_ = {properties, now.state.piece, now.state.positionMs, now.state.playing, at};
}

// ---- the root interface

MprisRoot::MprisRoot(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRoot::SupportedMimeTypes() const {
  // What the menu entry says the program opens (data/*.desktop).
  return {QStringLiteral("audio/midi"),
          QStringLiteral("audio/x-midi"),
          QStringLiteral("audio/x-recomposer-rcp"),
          QStringLiteral("audio/x-recomposer-g36"),
          QStringLiteral("application/x-lha"),
          QStringLiteral("application/x-lzh-compressed")};
}

void MprisRoot::Raise() { service_->Command(win::APPCOMMAND_RAISE); }
void MprisRoot::Quit() { service_->Command(win::APPCOMMAND_QUIT); }

// ---- the Player interface

MprisPlayer::MprisPlayer(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {
  setAutoRelaySignals(false);
}

QString MprisPlayer::PlaybackStatus() const { return MprisService::PlaybackStatus(service_->Now()); }
QString MprisPlayer::LoopStatus() const { return MprisService::LoopStatus(service_->Now().mode); }
bool MprisPlayer::Shuffle() const { return MprisService::Shuffle(service_->Now().mode); }
QVariantMap MprisPlayer::Metadata() const { return MprisService::Metadata(service_->Now()); }
double MprisPlayer::Volume() const { return service_->Now().state.volume / 100.0; }
qlonglong MprisPlayer::Position() const { return qlonglong(service_->Now().state.positionMs) * 1000; }
bool MprisPlayer::CanGoNext() const { return service_->Now().entries > 0; }
bool MprisPlayer::CanPlay() const { return MprisService::CanPlay(service_->Now()); }
bool MprisPlayer::CanSeek() const {
  const media::NowPlaying now = service_->Now();
  return now.state.open && now.state.lengthMs > 0;
}

// The play modes are one choice, LoopStatus and Shuffle two: "None" is
// 連続再生 unless the mode stops after each piece already, "Track" 1曲リピート,
// "Playlist" 全曲リピート (or シャッフル, which repeats too); Shuffle on is
// シャッフル, off from シャッフル is 全曲リピート.
void MprisPlayer::SetLoopStatus(const QString& status) {
  const media::PlayMode mode = service_->Now().mode;
  media::PlayMode next = mode;
  if (status == QLatin1String("None")) {
    if (mode != media::PlayMode::kStop) next = media::PlayMode::kContinuous;
  } else if (status == QLatin1String("Track")) {
    next = media::PlayMode::kRepeatOne;
  } else if (status == QLatin1String("Playlist")) {
    if (mode != media::PlayMode::kShuffle) next = media::PlayMode::kRepeatAll;
  } else {
    return;  // no such status
  }
  if (next != mode) service_->Command(win::APPCOMMAND_PLAY_MODE, static_cast<win::WPARAM>(next));
}

void MprisPlayer::SetShuffle(bool shuffle) {
  const media::PlayMode mode = service_->Now().mode;
  if (shuffle && mode != media::PlayMode::kShuffle) {
    service_->Command(win::APPCOMMAND_PLAY_MODE, static_cast<win::WPARAM>(media::PlayMode::kShuffle));
  } else if (!shuffle && mode == media::PlayMode::kShuffle) {
    service_->Command(win::APPCOMMAND_PLAY_MODE, static_cast<win::WPARAM>(media::PlayMode::kRepeatAll));
  }
}

void MprisPlayer::SetVolume(double volume) {
  if (!(volume >= 0)) volume = 0;  // NaN too
  if (volume > 1) volume = 1;
  service_->Command(win::APPCOMMAND_VOLUME, static_cast<win::WPARAM>(std::lround(volume * 100)));
}

void MprisPlayer::Next() { service_->Command(win::APPCOMMAND_MEDIA_NEXTTRACK); }
void MprisPlayer::Previous() { service_->Command(win::APPCOMMAND_MEDIA_PREVIOUSTRACK); }
void MprisPlayer::Pause() { service_->Command(win::APPCOMMAND_MEDIA_PAUSE); }
void MprisPlayer::PlayPause() { service_->Command(win::APPCOMMAND_MEDIA_PLAY_PAUSE); }
void MprisPlayer::Stop() { service_->Command(win::APPCOMMAND_MEDIA_STOP); }
void MprisPlayer::Play() { service_->Command(win::APPCOMMAND_MEDIA_PLAY); }
// Offsets and positions in microseconds. Before the start is the start;
// past the end is the next piece, as MPRIS has it.
void MprisPlayer::Seek(qlonglong offset) {
  if (!CanSeek()) return;
  const media::NowPlaying now = service_->Now();
  const std::int64_t target = service_->PositionMs() + offset / 1000;
  if (target >= now.state.lengthMs) {
    service_->Command(win::APPCOMMAND_MEDIA_NEXTTRACK);
    return;
  }
  service_->Command(win::APPCOMMAND_SEEK, static_cast<win::WPARAM>(target < 0 ? 0 : target));
}

// Only for the piece that is open, and only within it.
void MprisPlayer::SetPosition(const QDBusObjectPath& track, qlonglong position) {
  if (!CanSeek()) return;
  const media::NowPlaying now = service_->Now();
  if (track != MprisService::TrackId(now) || position < 0 || position / 1000 > now.state.lengthMs) return;
  service_->Command(win::APPCOMMAND_SEEK, static_cast<win::WPARAM>(position / 1000));
}

void MprisPlayer::OpenUri(const QString& uri) {
  const QUrl url(uri);
  if (!url.isLocalFile()) return;
  service_->Open(url.toLocalFile().toStdString());
}

// ---- starting and ending

namespace {

std::unique_ptr<MprisService>& Service() {
  static auto* service = new std::unique_ptr<MprisService>;
  return *service;
}

// Whether a session bus can be there: one is named, or the user's runtime
// folder has one. Without, libdbus would try to start one.
bool SessionBusNamed() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0')
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st {};
  const std::string bus = std::string(runtime) + "/bus";
  return ::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

void StartMediaControls(const media::NowPlayingSource* source, std::function<win::HWND()> mainWindow) {
  if (source == nullptr || !SessionBusNamed()) return;
  win::RunWhenOnScreen([source, mainWindow = std::move(mainWindow)]() mutable {
    if (Service() || QCoreApplication::instance() == nullptr) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    auto service = std::make_unique<MprisService>(bus, source, std::move(mainWindow));
    if (!service->Start()) return;
    Service() = std::move(service);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { EndMediaControls(); });
  });
}

void EndMediaControls() { Service().reset(); }

}  // namespace qtserver
