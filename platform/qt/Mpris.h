// The MPRIS 2 objects behind MediaControls.h: the service that owns the bus
// name and turns calls into the main window's commands, and the two adaptors
// that QtDBus exports (org.mpris.MediaPlayer2 and its Player interface).
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/NowPlaying.h"
#include "platform/win/WinTypes.h"

namespace qtserver {

class MprisService : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kName = "org.mpris.MediaPlayer2.orvella";

  MprisService(QDBusConnection bus, const media::NowPlayingSource* source,
               std::function<win::HWND()> mainWindow);
  ~MprisService() override;

  // Exports the objects and takes the name; false when the bus refused both.
  bool Start();
  const QString& Name() const { return name_; }

  media::NowPlaying Now() const { return source_->Now(); }
  // Queues a command for the main window (WM_APPCOMMAND); the same command
  // already waiting takes the new argument instead.
  void Command(win::WORD command, win::WPARAM argument = 0);
  // Hands a file to the main window as a drop of it alone (the last one
  // asked wins while one waits).
  void Open(const std::string& path);
  // Where the open piece is, in milliseconds: a seek that waits to be sent,
  // else the player's position.
  std::int64_t PositionMs() const;

  // What the properties say, from one snapshot.
  static QString PlaybackStatus(const media::NowPlaying& now);
  static bool CanPlay(const media::NowPlaying& now);
  static QString LoopStatus(media::PlayMode mode);
  static bool Shuffle(media::PlayMode mode);
  static QVariantMap Metadata(const media::NowPlaying& now);
  static QDBusObjectPath TrackId(const media::NowPlaying& now);

 private:
  // Sends the waiting commands, one after another, then looks for changes.
  void Deliver();
  // Compares the source with what the clients were last told.
  void Look();

  struct Told {
    QVariantMap player;  // the Player properties that PropertiesChanged carries
    unsigned piece = 0;
    std::int64_t positionMs = 0;
    bool playing = false;
    std::chrono::steady_clock::time_point at;
  };
  static QVariantMap PlayerProperties(const media::NowPlaying& now);

  QDBusConnection bus_;
  const media::NowPlayingSource* source_;
  std::function<win::HWND()> mainWindow_;
  QString name_;
  std::vector<std::pair<win::WORD, win::WPARAM>> waiting_;
  std::string opening_;
  bool delivering_ = false;
  QTimer look_;
  Told told_;
};

class MprisRoot : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit MprisRoot(MprisService* service);
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const { return QStringLiteral("Orvella"); }
  QString DesktopEntry() const { return QStringLiteral("org.example.orvella"); }
  QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
  QStringList SupportedMimeTypes() const;

 public Q_SLOTS:
  void Raise();
  void Quit();

 private:
  MprisService* service_;
};

class MprisPlayer : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(bool CanPlay READ CanPlay)
  Q_PROPERTY(bool CanPause READ CanPause)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit MprisPlayer(MprisService* service);
  QString PlaybackStatus() const;
  QString LoopStatus() const;
  void SetLoopStatus(const QString& status);
  bool Shuffle() const;
  void SetShuffle(bool shuffle);
  double Rate() const { return 1.0; }
  void SetRate(double) {}  // one rate only
  QVariantMap Metadata() const;
  double Volume() const;
  void SetVolume(double volume);
  qlonglong Position() const;
  bool CanGoNext() const;
  bool CanGoPrevious() const { return CanGoNext(); }
  bool CanPlay() const;
  bool CanPause() const { return CanPlay(); }
  bool CanSeek() const;
  bool CanControl() const { return true; }

 public Q_SLOTS:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset);
  void SetPosition(const QDBusObjectPath& track, qlonglong position);
  void OpenUri(const QString& uri);

 Q_SIGNALS:
  void Seeked(qlonglong position);

 private:
  MprisService* service_;
};

}  // namespace qtserver
