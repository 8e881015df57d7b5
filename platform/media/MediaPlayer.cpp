/*
 * Drives a sound engine that lives in a loadable module and turns its events into window messages.
 * The engine is made once, on a loader thread or by the first call that has to wait for it; until
 * it is published under loadMu_, settings collect in the player's own fields, and later setters
 * write both places. Open numbers each piece, and engine callbacks and control methods alike
 * report the end of a play request by posting that number to a hidden window. WndProc picks the
 * notices up there, records the result and calls the handler. Engine failures become
 * EMCIDeviceError with the text for the message box.
 */
#include "platform/media/MediaPlayer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/media/EngineApi.h"
#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/SoundModule.h"
#include "platform/vcl/Application.h"
#include "platform/win/Window.h"
#include "platform/win/WindowServer.h"

namespace vcl {

TMediaPlayer::TMediaPlayer(TComponent* owner) : TComponent(owner) {
  handle_ = win::AllocateHWnd([this](win::TMessage& message) { WndProc(message); });
}

TMediaPlayer::~TMediaPlayer() {
  // The order matters. Dropping self_ first makes a StartPreload still queued find nothing; the
  // loader is joined next because it writes this object's fields; the engine goes before the
  // window because its callbacks post to that handle.
  self_.reset();
  if (loader_.joinable()) loader_.join();
  engine_.reset();  // closes the file and the device; no callback runs after this
  win::DeallocateHWnd(handle_);
}

namespace {

// What a library or the system said, as the second line of a message: the
// message itself says what happened in Japanese.
std::string Detail(const std::string& text) { return text.empty() ? std::string() : "\n" + text; }

}  // namespace

// Runs once, on whichever thread moved load_ from kIdle to kLoading. The slow work happens without
// loadMu_, on a local pointer, so getters and setters are not held up while the module opens; only
// the handover at the end takes the lock.
void TMediaPlayer::LoadEngine() {
  const media::SoundModule& module = media::TheSoundModule();
  std::unique_ptr<media::EngineApi> engine;
  std::string error;
  if (module.api == nullptr) {
    error =
        FormatMessage(module.failure == media::SoundModule::Failure::kNotFound ? msg::MCINoSoundModule
                                                                               : msg::MCISoundModuleBroken,
                      module.path) +
        Detail(module.detail);
  } else {
    // The audio thread only posts; the handle stays valid as long as the engine.
    win::HWND handle = handle_;
    // The callback reads the number when it fires, not when it is made, because one engine serves
    // every open and Open changes postedId_ in between.
    std::atomic<unsigned>* id = &postedId_;
    try {
      engine = module.api->NewEngine([handle, id] {
        win::PostMessage(handle, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<win::LPARAM>(id->load()));
      });
      // The port's loss ends the play request in failure; the notice tells it.
      engine->SetOnPortLost([this](const std::string& port) {
        {
          // The name is stored before the notice is posted, so that WndProc finds it when the
          // message arrives. The two run on different threads, hence lostMu_.
          std::lock_guard lock(lostMu_);
          lostPort_ = port;
        }
        Notify(MCI_NOTIFY_FAILURE);
      });
    } catch (const std::exception& e) {
      // The engine may exist already when SetOnPortLost throws. It is dropped here so that the
      // block below does not publish one that is only half set up.
      engine.reset();
      error = FormatMessage(msg::MCISoundModuleBroken, module.path) + Detail(e.what());
    }
  }
  {
    // Handing over the settings and setting engine_ under one lock leaves no gap: a setter running
    // at the same time either stores its value before this block, which passes it on, or finds
    // engine_ set and calls it directly.
    std::lock_guard lock(loadMu_);
    if (engine) {
      engine->SetOutputPort(port_);
      engine->SetOutputPortB(portB_);
      // An empty path means that no font was chosen, and the engine is left to find its default.
      if (!soundFont_.empty()) engine->SetSoundFont(soundFont_);
      engine->SetReset(reset_);
      engine->SetPortTiming(timing_);
      engine->SetVolume(volume_);
      engine->SetLoopMode(loops_);
      engine_ = std::move(engine);
      if (preload_ && port_.empty()) engine_->Preload();
    }
    loadError_ = std::move(error);
    // Set after a failure too, so that waiting threads wake up. A failed load is therefore not
    // tried again; later calls get the same loadError_.
    load_ = LoadState::kDone;
  }
  loadDone_.notify_all();
}

// Does not wait. The pointer stays usable after the lock is released because engine_ is set once
// and reset only in the destructor.
media::EngineApi* TMediaPlayer::Current() const {
  std::lock_guard lock(loadMu_);
  return engine_.get();
}

media::EngineApi* TMediaPlayer::WaitEngine() {
  std::unique_lock lock(loadMu_);
  if (load_ == LoadState::kIdle) {
    load_ = LoadState::kLoading;
    // Claiming the load under the lock keeps a second caller from starting another. The lock must
    // be open during LoadEngine, which takes the same non-recursive mutex to publish.
    lock.unlock();
    LoadEngine();
    lock.lock();
  }
  loadDone_.wait(lock, [this] { return load_ == LoadState::kDone; });
  return engine_.get();
}

media::EngineApi& TMediaPlayer::Engine() {
  media::EngineApi* engine = WaitEngine();
  // loadError_ can be read without the lock here: it is written before load_ becomes kDone and not
  // changed afterwards.
  if (engine == nullptr) throw EMCIDeviceError(loadError_);
  return *engine;
}

void TMediaPlayer::Notify(win::WPARAM flag) {
  win::PostMessage(handle_, MM_MCINOTIFY, flag, static_cast<win::LPARAM>(postedId_.load()));
}

void TMediaPlayer::WndProc(win::TMessage& message) {
  if (message.Msg != MM_MCINOTIFY) {
    message.Result = win::DefWindowProc(handle_, message.Msg, message.WParam, message.LParam);
    return;
  }
  switch (message.WParam) {
    case MCI_NOTIFY_SUCCESSFUL: notifyValue_ = nvSuccessful; break;
    case MCI_NOTIFY_SUPERSEDED: notifyValue_ = nvSuperseded; break;
    case MCI_NOTIFY_ABORTED: notifyValue_ = nvAborted; break;
    default: notifyValue_ = nvFailure; break;
  }
  notifyPiece_ = static_cast<unsigned>(message.LParam);
  std::string lost;
  {
    std::lock_guard lock(lostMu_);
    // Taking the name out leaves the field empty, so one loss shows one box even when several
    // notices follow. The result and piece number are already set by now, ready for the handler.
    lost = std::exchange(lostPort_, std::string());
  }
  if (!lost.empty()) Application->ShowException(FormatMessage(msg::MCIPortLost, lost));
  if (onNotify_) onNotify_(this);
}

void TMediaPlayer::ReportMissingPort(media::EngineApi& engine) {
  if (auto port = engine.TakeMissingPort())
    Application->ShowException(FormatMessage(msg::MCIPortMissing, *port) +
                               Detail(engine.TakeMissingPortReason()));
}

void TMediaPlayer::ReportReplacedSoundFont(media::EngineApi& engine) {
  if (auto fonts = engine.TakeReplacedSoundFont()) {
    // Filled in turn, so that a "%s" in the first name stays as it is.
    const std::string pattern = msg::MCISoundFontReplaced;
    // The pattern is cut just before its second "%s" and each half is filled alone. In "A %s B %s"
    // the first is at 2, the search goes on from 4 and finds 7, giving "A %s B " and "%s".
    const std::size_t second = pattern.find("%s", pattern.find("%s") + 2);
    Application->ShowException(FormatMessage(pattern.substr(0, second), fonts->first) +
                               FormatMessage(pattern.substr(second), fonts->second));
  }
}

// Until the engine is there, the settings are kept here and handed to it
// when it comes (LoadEngine); afterwards they live in the engine.
std::string TMediaPlayer::OutputPort() const {
  std::lock_guard lock(loadMu_);
  // Asks the engine rather than port_, since the engine can go back to the built-in synth by
  // itself while port_ still holds the name last set.
  return engine_ ? engine_->OutputPort() : port_;
}
void TMediaPlayer::SetOutputPort(const std::string& port) {
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetOutputPort(port);
  port_ = port;
}
std::vector<std::string> TMediaPlayer::OutputPorts() {
  const media::SoundApi* api = media::TheSoundModule().api;
  return api != nullptr ? api->ListMidiPorts() : std::vector<std::string>();
}
bool TMediaPlayer::RenderToWave(const std::string& in, const std::string& out,
                                const media::RenderOptions& options, const media::RenderProgress& progress) {
  const media::SoundModule& module = media::TheSoundModule();
  // Static, so there is no player to hold an error or show a box: a module that cannot be used is
  // raised as a MediaError instead of an EMCIDeviceError.
  if (module.api == nullptr)
    throw media::MediaError(
        media::ErrorKind::kUnknown,
        FormatMessage(module.failure == media::SoundModule::Failure::kNotFound ? msg::MCINoSoundModule
                                                                               : msg::MCISoundModuleBroken,
                      module.path) +
            Detail(module.detail));
  return module.api->RenderWave(in, out, options, progress);
}
bool TMediaPlayer::SamePort(const std::string& a, const std::string& b) {
  const media::SoundApi* api = media::TheSoundModule().api;
  return api != nullptr ? api->SamePort(a, b) : a == b;
}
const std::string& TMediaPlayer::SoundFont() const {
  {
    // The lock ends with this block, because WaitEngine below takes the same mutex.
    std::lock_guard lock(loadMu_);
    if (engine_) return engine_->SoundFontPath();
    if (!soundFont_.empty()) return soundFont_;
  }
  // The default font is the engine's to find.
  media::EngineApi* engine = const_cast<TMediaPlayer*>(this)->WaitEngine();
  return engine != nullptr ? engine->SoundFontPath() : soundFont_;
}
void TMediaPlayer::SetSoundFont(const std::string& path) {
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetSoundFont(path);
  soundFont_ = path;
}
std::string TMediaPlayer::OutputPortB() const {
  std::lock_guard lock(loadMu_);
  return engine_ ? engine_->OutputPortB() : portB_;
}
void TMediaPlayer::SetOutputPortB(const std::string& port) {
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetOutputPortB(port);
  portB_ = port;
}
media::ResetKind TMediaPlayer::ResetKind() const {
  std::lock_guard lock(loadMu_);
  return engine_ ? engine_->Reset() : reset_;
}
void TMediaPlayer::SetResetKind(media::ResetKind kind) {
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetReset(kind);
  reset_ = kind;
}
media::PortTiming TMediaPlayer::PortTiming() const {
  std::lock_guard lock(loadMu_);
  return engine_ ? engine_->GetPortTiming() : timing_;
}
void TMediaPlayer::SetPortTiming(const media::PortTiming& timing) {
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetPortTiming(timing);
  timing_ = timing;
}
media::LoopMode TMediaPlayer::LoopMode() const {
  std::lock_guard lock(loadMu_);
  return engine_ ? engine_->GetLoopMode() : loops_;
}
void TMediaPlayer::SetLoopMode(media::LoopMode mode) {
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetLoopMode(mode);
  loops_ = mode;
}
void TMediaPlayer::Panic() {
  if (media::EngineApi* engine = Current()) engine->Panic();
}

int TMediaPlayer::Volume() const {
  std::lock_guard lock(loadMu_);
  return engine_ ? engine_->Volume() : volume_;
}
void TMediaPlayer::SetVolume(int percent) {
  // Clamped before it is stored or passed on, so 130 becomes 100 and -5 becomes 0 in both places.
  percent = std::clamp(percent, 0, 100);
  std::lock_guard lock(loadMu_);
  if (engine_) engine_->SetVolume(percent);
  volume_ = percent;
}

void TMediaPlayer::Open() {
  media::EngineApi* engine = WaitEngine();
  // Must come before postedId_ changes, so that the notice carries the number of the piece that
  // was cut off. If open 3 is playing, its abort is posted with 3, and only then do notices count
  // as 4. A failed open uses up a number too.
  if (engine != nullptr && engine->Close()) Notify(MCI_NOTIFY_ABORTED);
  postedId_ = ++deviceId_;
  if (engine == nullptr) throw EMCIDeviceError(loadError_);
  try {
    engine->Open(fileName_);
    ReportMissingPort(*engine);
    ReportReplacedSoundFont(*engine);
    if (auto font = engine->TakeRefusedSongFont())
      Application->ShowException(FormatMessage(msg::MCISongFontRefused, *font));
  } catch (const media::MediaError& e) {
    // The engine may have noted a missing port before the open failed for another reason; that is
    // told first, then the failure itself is raised.
    ReportMissingPort(*engine);
    switch (e.Kind()) {
      case media::ErrorKind::kFileMissing:
        throw EMCIDeviceError(FormatMessage(msg::MCIFileNotFound, fileName_));
      case media::ErrorKind::kDamaged: throw EMCIDeviceError(FormatMessage(msg::MCIFileDamaged, fileName_));
      case media::ErrorKind::kUnsupported:
        throw EMCIDeviceError(FormatMessage(msg::MCIFileUnsupported, fileName_));
      case media::ErrorKind::kTooLarge:
        static_assert(media::kMaxMidiFileBytes == 32u << 20, "the text names the limit");
        throw EMCIDeviceError(FormatMessage(msg::MCIFileTooLarge, fileName_));
      case media::ErrorKind::kNoSoundFont: {
        const std::string& font = engine->SoundFontPath();
        throw EMCIDeviceError(font.empty() ? std::string(msg::MCINoSoundFontFound)
                                           : FormatMessage(msg::MCINoSoundFont, font) + Detail(e.what()));
      }
      // The driver, SDL's reason and the drivers SDL offers here.
      case media::ErrorKind::kNoDevice:
        throw EMCIDeviceError(std::string(msg::MCINoAudioDevice) + Detail(e.what()));
      case media::ErrorKind::kNotAFile: {
        // The error says only that the path is no regular file, so the path is looked at again to
        // name what it is. The general word stays when stat fails or no test matches.
        struct stat st {};
        const char* what = "特殊ファイル";
        if (::stat(fileName_.c_str(), &st) == 0) {
          if (S_ISFIFO(st.st_mode)) what = "名前付きパイプ";
          if (S_ISDIR(st.st_mode)) what = "フォルダ";
          if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) what = "デバイス";
          if (S_ISSOCK(st.st_mode)) what = "ソケット";
        }
        std::string text = FormatMessage(msg::MCIFileNotAFile, fileName_);
        // The path has been filled in by now, so the last "%s" is the template's own, which stands
        // behind the path; a "%s" within the file name is left alone.
        const std::size_t at = text.rfind("%s");
        if (at != std::string::npos) text.replace(at, 2, what);
        throw EMCIDeviceError(text);
      }
      case media::ErrorKind::kCannotWrite:
      case media::ErrorKind::kUnknown: break;
    }
    throw EMCIDeviceError(std::string(msg::MCIUnknownError) + Detail(e.what()));
  } catch (const std::exception& e) {
    ReportMissingPort(*engine);
    throw EMCIDeviceError(std::string(msg::MCIUnknownError) + Detail(e.what()));
  }
}

// Without an engine nothing is open: nothing to play, stop or close.
void TMediaPlayer::Play() {
  media::EngineApi* engine = Current();
  if (engine == nullptr || !engine->IsOpen()) throw EMCIDeviceError(msg::MCIDeviceNotOpen);
  if (engine->Play()) Notify(MCI_NOTIFY_SUPERSEDED);  // the running request is replaced by this one
}

void TMediaPlayer::Stop() {
  media::EngineApi* engine = Current();
  if (engine == nullptr || !engine->IsOpen()) throw EMCIDeviceError(msg::MCIDeviceNotOpen);
  if (engine->Stop()) Notify(MCI_NOTIFY_ABORTED);
}

void TMediaPlayer::Seek(long long ms) {
  media::EngineApi* engine = Current();
  if (engine == nullptr || !engine->IsOpen()) throw EMCIDeviceError(msg::MCIDeviceNotOpen);
  ms = std::max(ms, 0LL);
  // The largest value that can be multiplied by the sample rate without overflowing. Multiplying
  // before dividing keeps fractions of a second: at a rate of 44100, 1500 ms would give 66150
  // samples.
  constexpr long long kMaxMs = INT64_MAX / media::EngineApi::kSampleRate;
  engine->Seek(std::min(ms, kMaxMs) * media::EngineApi::kSampleRate / 1000);
}

void TMediaPlayer::Close() {
  media::EngineApi* engine = Current();
  // Unlike Stop, closing with nothing open is no error. A notice is posted only when Close reports
  // that it ended a request.
  if (engine != nullptr && engine->Close()) Notify(MCI_NOTIFY_ABORTED);
}

void TMediaPlayer::Preload() {
  // Runs on this thread later: a player gone by then is not asked.
  win::RunWhenOnScreen([player = std::weak_ptr<TMediaPlayer*>(self_)] {
    if (auto self = player.lock()) (*self)->StartPreload();
  });
}

void TMediaPlayer::StartPreload() {
  std::lock_guard lock(loadMu_);
  // Set under the lock whatever the load state: a load still running reads it when it publishes
  // the engine, and one already done is dealt with in the switch.
  preload_ = true;
  switch (load_) {
    case LoadState::kIdle:
      // Marked before the thread starts, so that a WaitEngine call from now on waits for this
      // load. The new thread needs loadMu_ only to publish, by which time this method can have let
      // it go.
      load_ = LoadState::kLoading;
      loader_ = std::thread([this] { LoadEngine(); });
      break;
    case LoadState::kLoading: break;  // LoadEngine starts the font
    case LoadState::kDone:
      if (engine_ && engine_->OutputPort().empty()) engine_->Preload();
      break;
  }
}

bool TMediaPlayer::IsOpen() const {
  media::EngineApi* engine = Current();
  return engine != nullptr && engine->IsOpen();
}
std::string TMediaPlayer::DeviceType() const {
  media::EngineApi* engine = Current();
  if (engine == nullptr) return {};
  switch (engine->Kind()) {
    case media::PieceKind::kMidi: return "sequencer";
    case media::PieceKind::kWave: return "waveaudio";
    case media::PieceKind::kNone: break;
  }
  return {};
}
bool TMediaPlayer::Playing() const {
  media::EngineApi* engine = Current();
  return engine != nullptr && engine->Playing();
}
long long TMediaPlayer::Position() const {
  media::EngineApi* engine = Current();
  // The reverse of Seek's conversion, rounded down to whole milliseconds; 0 while there is no
  // engine.
  return engine != nullptr ? engine->Position() * 1000 / media::EngineApi::kSampleRate : 0;
}
long long TMediaPlayer::Length() const {
  media::EngineApi* engine = Current();
  return engine != nullptr ? engine->Length() * 1000 / media::EngineApi::kSampleRate : 0;
}
media::PieceInfoPtr TMediaPlayer::Info() const {
  media::EngineApi* engine = Current();
  return engine != nullptr ? engine->Info() : media::NoPieceInfo();
}
media::PlayerState TMediaPlayer::State() const {
  media::EngineApi* engine = Current();
  media::PlayerState state;
  if (engine != nullptr) {
    state = engine->State();
  } else {
    std::lock_guard lock(loadMu_);
    state.volume = volume_;
  }
  // The number of the latest open, from the player and not the engine, so that it can be compared
  // with NotifyPiece to tell a late notice of an earlier piece.
  state.piece = deviceId_;
  return state;
}

}  // namespace vcl
