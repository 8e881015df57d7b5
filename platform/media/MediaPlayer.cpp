#include "platform/media/MediaPlayer.h"

#include <utility>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/MidiPort.h"
#include "platform/vcl/Application.h"
#include "platform/win/Window.h"

namespace vcl {

TMediaPlayer::TMediaPlayer(TComponent* owner) : TComponent(owner) {
  handle_ = win::AllocateHWnd([this](win::TMessage& message) { WndProc(message); });
  // The audio thread only posts; the handle stays valid as long as the engine.
  win::HWND handle = handle_;
  std::atomic<unsigned>* id = &postedId_;
  engine_ = std::make_unique<media::Engine>(media::EngineOptions{}, [handle, id] {
    win::PostMessage(handle, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<win::LPARAM>(id->load()));
  });
  // The port's loss ends the play request in failure; the notice tells it.
  engine_->SetOnPortLost([this](const std::string& port) {
    {
      std::lock_guard lock(lostMu_);
      lostPort_ = port;
    }
    Notify(MCI_NOTIFY_FAILURE);
  });
}

TMediaPlayer::~TMediaPlayer() {
  engine_.reset();  // closes the file and the device; no callback runs after this
  win::DeallocateHWnd(handle_);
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
  std::string lost;
  {
    std::lock_guard lock(lostMu_);
    lost = std::exchange(lostPort_, std::string());
  }
  if (!lost.empty()) Application->ShowException(FormatMessage(msg::MCIPortLost, lost));
  if (onNotify_) onNotify_(this);
}

void TMediaPlayer::ReportMissingPort() {
  if (auto port = engine_->TakeMissingPort())
    Application->ShowException(FormatMessage(msg::MCIPortMissing, *port));
}

void TMediaPlayer::ReportReplacedSoundFont() {
  if (auto fonts = engine_->TakeReplacedSoundFont()) {
    // Filled in turn, so that a "%s" in the first name stays as it is.
    const std::string pattern = msg::MCISoundFontReplaced;
    const std::size_t second = pattern.find("%s", pattern.find("%s") + 2);
    Application->ShowException(FormatMessage(pattern.substr(0, second), fonts->first) +
                               FormatMessage(pattern.substr(second), fonts->second));
  }
}

std::string TMediaPlayer::OutputPort() const { return engine_->OutputPort(); }
void TMediaPlayer::SetOutputPort(const std::string& port) { engine_->SetOutputPort(port); }
std::vector<std::string> TMediaPlayer::OutputPorts() { return media::ListMidiPorts(); }
const std::string& TMediaPlayer::SoundFont() const { return engine_->SoundFontPath(); }
void TMediaPlayer::SetSoundFont(const std::string& path) { engine_->SetSoundFont(path); }
media::ResetKind TMediaPlayer::ResetKind() const { return engine_->Reset(); }
void TMediaPlayer::SetResetKind(media::ResetKind kind) { engine_->SetReset(kind); }

void TMediaPlayer::Open() {
  if (engine_->Close()) Notify(MCI_NOTIFY_ABORTED);
  postedId_ = ++deviceId_;
  try {
    engine_->Open(fileName_);
    ReportMissingPort();
    ReportReplacedSoundFont();
  } catch (const media::MediaError& e) {
    ReportMissingPort();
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
        const std::string& font = engine_->SoundFontPath();
        throw EMCIDeviceError(font.empty() ? std::string(msg::MCINoSoundFontFound)
                                           : FormatMessage(msg::MCINoSoundFont, font));
      }
      // The driver, SDL's reason and the drivers SDL offers here.
      case media::ErrorKind::kNoDevice:
        throw EMCIDeviceError(std::string(msg::MCINoAudioDevice) + " (" + e.what() + ")");
      case media::ErrorKind::kUnknown: break;
    }
    throw EMCIDeviceError(msg::MCIUnknownError);
  } catch (const std::exception&) {
    ReportMissingPort();
    throw EMCIDeviceError(msg::MCIUnknownError);
  }
}

void TMediaPlayer::Play() {
  if (!engine_->IsOpen()) throw EMCIDeviceError(msg::MCIDeviceNotOpen);
  if (engine_->Play()) Notify(MCI_NOTIFY_SUPERSEDED);  // the running request is replaced by this one
}

void TMediaPlayer::Stop() {
  if (!engine_->IsOpen()) throw EMCIDeviceError(msg::MCIDeviceNotOpen);
  if (engine_->Stop()) Notify(MCI_NOTIFY_ABORTED);
}

void TMediaPlayer::Close() {
  if (engine_->Close()) Notify(MCI_NOTIFY_ABORTED);
}

void TMediaPlayer::Preload() {
  if (engine_->OutputPort().empty()) engine_->Preload();
}

bool TMediaPlayer::IsOpen() const { return engine_->IsOpen(); }
std::string TMediaPlayer::DeviceType() const {
  switch (engine_->Kind()) {
    case media::PieceKind::kMidi: return "sequencer";
    case media::PieceKind::kWave: return "waveaudio";
    case media::PieceKind::kNone: break;
  }
  return {};
}
bool TMediaPlayer::Playing() const { return engine_->Playing(); }
long long TMediaPlayer::Position() const { return engine_->Position() * 1000 / media::Engine::kSampleRate; }
long long TMediaPlayer::Length() const { return engine_->Length() * 1000 / media::Engine::kSampleRate; }

}  // namespace vcl
