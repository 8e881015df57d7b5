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
// Opening waits until the piece is ready: the SoundFont (loaded at the first
// Open, on a thread of its own, so that a program with a player starts at
// once) and the audio device. So a missing SoundFont or audio device is
// reported by Open, like a damaged file.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/Output.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Exception.h"
#include "platform/win/WinTypes.h"

namespace media {
class Engine;
}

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
inline constexpr const char* MCINoSoundFont = "ｻｳﾝﾄﾞﾌｫﾝﾄ %s を読み込めません";
// The font that could not be loaded, then the one that plays instead.
inline constexpr const char* MCISoundFontReplaced = "ｻｳﾝﾄﾞﾌｫﾝﾄ %s を読み込めません。代わりに %s で再生します";
inline constexpr const char* MCINoSoundFontFound =
    "ｻｳﾝﾄﾞﾌｫﾝﾄが見つかりません (環境変数 ORVELLA_SOUNDFONT で指定して下さい)";
inline constexpr const char* MCINoAudioDevice = "ｵｰﾃﾞｨｵ ﾃﾞﾊﾞｲｽを開けません";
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
  // Closes the open file, if any.
  void Close();
  // Starts loading the SoundFont in the background when the built-in synth
  // is the output, so that the first Open finds it loaded or loading; does
  // nothing when it has started already or a MIDI port is the output.
  void Preload();

  const TNotifyEvent& OnNotify() const { return onNotify_; }
  void SetOnNotify(TNotifyEvent handler) { onNotify_ = std::move(handler); }
  // How the last notified request ended.
  TMPNotifyValues NotifyValue() const { return notifyValue_; }

  // Where MIDI pieces play: a name of OutputPorts(), or empty for the
  // built-in synth. With the SoundFont and the reset, it takes effect from
  // the next Open; a new SoundFont starts loading at once. A port that is
  // missing at Open, or that goes while its piece plays, is reported in an
  // error box (once), and the output returns to the built-in synth. So is a
  // SoundFont that cannot be loaded: the pieces play on the default font.
  std::string OutputPort() const;
  void SetOutputPort(const std::string& port);
  static std::vector<std::string> OutputPorts();
  const std::string& SoundFont() const;
  void SetSoundFont(const std::string& path);
  media::ResetKind ResetKind() const;
  void SetResetKind(media::ResetKind kind);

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
  // The hidden window that receives the notices.
  win::HWND Handle() const { return handle_; }
  media::Engine& Engine() { return *engine_; }

 private:
  void Notify(win::WPARAM flag);
  void ReportMissingPort();
  void ReportReplacedSoundFont();
  void WndProc(win::TMessage& message);

  std::string fileName_;
  TNotifyEvent onNotify_;
  TMPNotifyValues notifyValue_ = nvSuccessful;
  bool visible_ = true;
  win::RECT bounds_{};
  win::HWND handle_ = 0;
  unsigned deviceId_ = 0;               // counts the opens
  std::atomic<unsigned> postedId_ = 0;  // the open whose notices are posted now
  std::mutex lostMu_;
  std::string lostPort_;  // the port that went, until its notice is handled
  std::unique_ptr<media::Engine> engine_;
};

}  // namespace vcl
