// TMediaPlayer: the class library's media player component over the playback
// engine. It opens one file at a time (a MIDI sequencer for .mid, wave audio
// for .wav, chosen from the file's extension), plays it on the engine's audio
// thread, and reports the end of every play request as a MM_MCINOTIFY message
// posted to a hidden window of its own, so that OnNotify runs on the
// user-interface thread from the message loop.
//
// The notice's wParam says how the request ended (MCI_NOTIFY_SUCCESSFUL:
// played to its end; _SUPERSEDED: another Play or Open replaced it;
// _ABORTED: Stop or Close ended it); NotifyValue holds the last one. lParam
// is the number of the open that played.
//
// The engine lives in the sound module (EngineApi.h), which is opened on a
// thread of its own after Preload (once a window is on screen), or at the
// first call that needs it; until then the settings are kept here, so that
// a program with a player shows its window without loading any sound
// library.
//
// Opening waits until the piece is ready: the module, the SoundFont (loaded
// after the module, on a thread of its own) and the audio device. So a
// missing or broken module, SoundFont or audio device is reported by Open,
// like a damaged file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/EngineApi.h"
#include "platform/media/Output.h"
#include "platform/media/PieceInfo.h"
#include "platform/media/PlayerState.h"
#include "platform/media/PortTiming.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Exception.h"
#include "platform/win/WinTypes.h"

namespace vcl {

class EMCIDeviceError : public Exception {
 public:
  explicit EMCIDeviceError(std::string message) : Exception(std::move(message)) {}
};

namespace msg {
inline constexpr const char* MCIDeviceNotOpen = "MCI ﾃﾞﾊﾞｲｽがありません";
inline constexpr const char* MCIUnknownError = "原因不明のｴﾗｰ";
inline constexpr const char* MCIFileNotFound = "ﾌｧｲﾙ %s が見つかりません";
inline constexpr const char* MCIFileDamaged = "ﾌｧｲﾙ %s は壊れているか、正しい形式ではありません";
inline constexpr const char* MCIFileUnsupported = "ﾌｧｲﾙ %s はこのﾃﾞﾊﾞｲｽでは再生できません";
inline constexpr const char* MCIFileTooLarge = "ﾌｧｲﾙ %s は大きすぎて再生できません (32 MB まで)";
// The second %s: what the path names instead ("名前付きパイプ", "フォルダ", ...).
inline constexpr const char* MCIFileNotAFile = "ﾌｧｲﾙ %s は通常のファイルではありません (%s)";
inline constexpr const char* MCINoSoundFont = "ｻｳﾝﾄﾞﾌｫﾝﾄ %s を読み込めません";
// The font that could not be loaded, then the one that plays instead.
inline constexpr const char* MCISoundFontReplaced = "ｻｳﾝﾄﾞﾌｫﾝﾄ %s を読み込めません。代わりに %s で再生します";
// A song's own SoundFont that is damaged or too large; the chosen one plays.
inline constexpr const char* MCISongFontRefused =
    "曲のｻｳﾝﾄﾞﾌｫﾝﾄ %s は壊れているか大きすぎるため使えません。選んだｻｳﾝﾄﾞﾌｫﾝﾄで再生します";
inline constexpr const char* MCINoSoundFontFound =
    "ｻｳﾝﾄﾞﾌｫﾝﾄが見つかりません (環境変数 ORVELLA_SOUNDFONT で指定して下さい)";
inline constexpr const char* MCINoAudioDevice = "ｵｰﾃﾞｨｵ ﾃﾞﾊﾞｲｽを開けません";
inline constexpr const char* MCINoSoundModule = "ｻｳﾝﾄﾞ ﾓｼﾞｭｰﾙ %s が見つかりません";
inline constexpr const char* MCISoundModuleBroken = "ｻｳﾝﾄﾞ ﾓｼﾞｭｰﾙ %s を読み込めません";
inline constexpr const char* MCIPortMissing = "MIDI ﾎﾟｰﾄ %s が見つかりません。内蔵ｼﾝｾｻｲｻﾞｰで再生します";
inline constexpr const char* MCIPortLost =
    "MIDI ﾎﾟｰﾄ %s との接続が切れました。再生を止め、内蔵ｼﾝｾｻｲｻﾞｰに戻します";
}  // namespace msg

// The multimedia notice and its codes keep their numbers on the target platform.
inline constexpr win::UINT MM_MCINOTIFY = 0x3B9;
inline constexpr win::WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
inline constexpr win::WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
inline constexpr win::WPARAM MCI_NOTIFY_ABORTED = 0x0004;
inline constexpr win::WPARAM MCI_NOTIFY_FAILURE = 0x0008;

enum class TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };
using enum TMPNotifyValues;

class TMediaPlayer : public TComponent {
 public:
  explicit TMediaPlayer(TComponent* owner);
  ~TMediaPlayer() override;

  // The file that the next Open opens; setting it does nothing else.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

  // Closes an open file first, then opens FileName and waits until it is
  // ready. Raises EMCIDeviceError; the player then holds no open file.
  void Open();
  // Plays from the position (from the start when at the end) and returns at
  // once; the end of this request is notified. EMCIDeviceError
  // MCIDeviceNotOpen without an open file.
  void Play();
  // Stops and keeps the position. EMCIDeviceError without an open file.
  void Stop();
  // Moves the open piece to `ms` milliseconds from its start, playing or
  // stopped (clamped to what is known of its length): before it sounds
  // again its output gets the state the piece had set up by then. A seek
  // notifies nothing itself; a playing piece moved to its end ends there,
  // and that end is notified as playing to it is. EMCIDeviceError
  // MCIDeviceNotOpen without an open file.
  void Seek(long long ms);
  // Closes the open file, if any.
  void Close();
  // Once a window is on screen (win::RunWhenOnScreen; at once without a
  // desktop), starts opening the sound module on a thread, then loading the
  // SoundFont in the background when the built-in synth is the output, so
  // that the first Open finds both loaded or loading; the font is left alone
  // when it has started already or a MIDI port is the output.
  void Preload();

  const TNotifyEvent& OnNotify() const { return onNotify_; }
  void SetOnNotify(TNotifyEvent handler) { onNotify_ = std::move(handler); }
  // How the last notified request ended.
  TMPNotifyValues NotifyValue() const { return notifyValue_; }
  // Which open the last notified request played (the notice's lParam,
  // compared with State().piece): a late notice of a piece that has been
  // replaced since tells another open.
  unsigned NotifyPiece() const { return notifyPiece_; }

  // Where MIDI pieces play: a name of OutputPorts(), or empty for the
  // built-in synth. With the SoundFont and the reset, it takes effect from
  // the next Open; a new SoundFont starts loading at once. A port that is
  // missing at Open, or that goes while its piece plays, is reported in an
  // error box (once), and the output returns to the built-in synth. So is a
  // SoundFont that cannot be loaded: the pieces play on the default font.
  std::string OutputPort() const;
  void SetOutputPort(const std::string& port);
  // Where port B of a two-port song goes to a port: empty (the default) with
  // port A, else a port of its own; from the next Open.
  std::string OutputPortB() const;
  void SetOutputPortB(const std::string& port);
  // Empty when the sound module cannot be used. Both open the module (and
  // wait for it) at their first call.
  static std::vector<std::string> OutputPorts();
  static bool SamePort(const std::string& a, const std::string& b);
  // Renders a MIDI file or Recomposer song into a WAV file on a synth of its
  // own, through the sound module (media::RenderToWave says what it raises
  // and returns); any thread. Raises MediaError kUnknown, with the box's
  // text, when the module cannot be used.
  static bool RenderToWave(const std::string& in, const std::string& out, const media::RenderOptions& options,
                           const media::RenderProgress& progress);
  const std::string& SoundFont() const;
  void SetSoundFont(const std::string& path);
  media::ResetKind ResetKind() const;
  void SetResetKind(media::ResetKind kind);
  // How pieces go to a MIDI port (PortTiming.h): the settle after the reset
  // and the gap after large System Exclusive messages; from the next Open.
  media::PortTiming PortTiming() const;
  void SetPortTiming(const media::PortTiming& timing);
  // How a song's loop plays (SongLoop.h): twice by default; from the next
  // Open.
  media::LoopMode LoopMode() const;
  void SetLoopMode(media::LoopMode mode);
  // Cuts every note on every channel of the output at once (Engine::Panic);
  // a playing piece plays on. Nothing without the sound module loaded.
  void Panic();
  // The volume in percent, 0 to 100 (clamped), for the open piece at once
  // and every later one: the gain of the built-in synth and of WAV pieces,
  // the master volume of a MIDI port. Kept here until the engine is there.
  int Volume() const;
  void SetVolume(int percent);

  // The designed look: never shown here, the values are only kept.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  void SetBounds(int left, int top, int width, int height) {
    bounds_ = {left, top, left + width, top + height};
  }
  win::RECT Bounds() const { return bounds_; }

  bool IsOpen() const;
  // The device the open file plays on, chosen from the file: "sequencer"
  // for MIDI files and Recomposer songs, "waveaudio" for wave files; empty
  // without an open file.
  std::string DeviceType() const;
  bool Playing() const;
  // Position and length of the open piece in milliseconds.
  long long Position() const;
  long long Length() const;
  // What is known of the open piece (PieceInfo.h): its title, texts,
  // lyrics, loops; the record of no piece without an open file.
  media::PieceInfoPtr Info() const;
  // The player's state in one snapshot (PlayerState.h), taken under one
  // lock of the engine.
  media::PlayerState State() const;
  // The hidden window that receives the notices.
  win::HWND Handle() const { return handle_; }
  // The engine, waiting for the module; raises EMCIDeviceError when the
  // module cannot be used.
  media::EngineApi& Engine();

 private:
  enum class LoadState { kIdle, kLoading, kDone };
  void Notify(win::WPARAM flag);
  void ReportMissingPort(media::EngineApi& engine);
  void ReportReplacedSoundFont(media::EngineApi& engine);
  void WndProc(win::TMessage& message);
  // The engine once loaded (null before, or when the module failed).
  media::EngineApi* Current() const;
  // The engine, opening the module on this thread unless Preload's thread
  // does it already (then waits for it); null when the module failed.
  media::EngineApi* WaitEngine();
  // Opens the module, makes the engine with the settings kept so far and
  // publishes it (loadError_ when that fails).
  void LoadEngine();
  // Preload's work, once a window is on screen.
  void StartPreload();

  std::string fileName_;
  TNotifyEvent onNotify_;
  TMPNotifyValues notifyValue_ = nvSuccessful;
  unsigned notifyPiece_ = 0;
  bool visible_ = true;
  win::RECT bounds_{};
  win::HWND handle_ = 0;
  unsigned deviceId_ = 0;               // counts the opens
  std::atomic<unsigned> postedId_ = 0;  // the open whose notices are posted now
  std::mutex lostMu_;
  std::string lostPort_;  // the port that went, until its notice is handled
  std::shared_ptr<TMediaPlayer*> self_ =
      std::make_shared<TMediaPlayer*>(this);  // for StartPreload, which waits

  mutable std::mutex loadMu_;  // guards what follows
  std::condition_variable loadDone_;
  LoadState load_ = LoadState::kIdle;
  bool preload_ = false;  // Preload was asked: the font loads once the engine is there
  std::thread loader_;
  std::unique_ptr<media::EngineApi> engine_;  // set once; the settings below then live in it
  std::string loadError_;                     // the message box's text when the module failed
  std::string port_;
  std::string portB_;
  std::string soundFont_;
  media::ResetKind reset_ = media::ResetKind::kGs;
  media::PortTiming timing_;
  media::LoopMode loops_ = media::LoopMode::kTwice;
  int volume_ = 100;  // percent
};

}  // namespace vcl
