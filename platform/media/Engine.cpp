#include "platform/media/Engine.h"

#include <cstdlib>

#include "platform/media/AudioDevice.h"
#include "platform/media/MediaError.h"
#include "platform/media/Synth.h"

namespace media {

Engine::Engine(EngineOptions options, std::function<void()> ended)
    : options_(std::move(options)), ended_(std::move(ended)) {
  if (options_.soundFont.empty()) options_.soundFont = DefaultSoundFontPath();
  if (options_.driver.empty())
    if (const char* env = std::getenv("ORVELLA_AUDIO_DRIVER"); env != nullptr) options_.driver = env;
}

void Engine::Preload() {
  std::lock_guard lock(loadMu_);
  if (!synthFuture_.valid()) synthFuture_ = LoadSynthAsync(options_.soundFont, kSampleRate);
}

Engine::~Engine() {
  // Closing the device waits for a running callback; the lock is not held.
  device_.reset();
  // Waits for a synth still loading, so that its thread ends before us.
  if (synthFuture_.valid()) synthFuture_.wait();
}

Synth* Engine::WaitSynth() {
  Preload();
  std::shared_ptr<Synth> synth;
  {
    std::lock_guard lock(loadMu_);
    synth = synthFuture_.get();  // rethrows the loader's MediaError
  }
  std::lock_guard lock(mu_);
  synth_ = std::move(synth);
  return synth_.get();
}

void Engine::OpenDevice() {
  if (!options_.useDevice) return;
  if (!device_) device_ = std::make_unique<AudioDevice>(options_.driver);
  device_->Open(kSampleRate, Fill, this);
}

void Engine::Fill(void* self, float* out, int frames) { static_cast<Engine*>(self)->Render(out, frames); }

bool Engine::Open(const std::string& path) {
  bool wasPlaying = Close();
  Preload();
  Piece piece = Piece::Load(path, kSampleRate);
  if (piece.kind == PieceKind::kMidi) WaitSynth();
  OpenDevice();

  std::lock_guard lock(mu_);
  player_.Load(std::move(piece), synth_.get());
  return wasPlaying;
}

bool Engine::Close() {
  Piece old;  // freed after the lock is released
  std::lock_guard lock(mu_);
  bool wasPlaying = player_.Playing();
  old = player_.Unload();
  return wasPlaying;
}

bool Engine::IsOpen() const {
  std::lock_guard lock(mu_);
  return player_.Loaded();
}

PieceKind Engine::Kind() const {
  std::lock_guard lock(mu_);
  return player_.Kind();
}

bool Engine::Play() {
  std::lock_guard lock(mu_);
  return player_.Play();
}

bool Engine::Stop() {
  std::lock_guard lock(mu_);
  return player_.Stop();
}

bool Engine::Playing() const {
  std::lock_guard lock(mu_);
  return player_.Playing();
}

bool Engine::AtEnd() const {
  std::lock_guard lock(mu_);
  return player_.AtEnd();
}

std::int64_t Engine::Position() const {
  std::lock_guard lock(mu_);
  return player_.Position();
}

std::int64_t Engine::Length() const {
  std::lock_guard lock(mu_);
  return player_.Length();
}

void Engine::Render(float* out, int frames) {
  std::lock_guard lock(mu_);
  if (player_.Render(out, frames, synth_.get()) && ended_) ended_();
}

int Engine::ChannelProgram(int channel) {
  WaitSynth();
  std::lock_guard lock(mu_);
  return synth_->Program(channel);
}

int Engine::ChannelBank(int channel) {
  WaitSynth();
  std::lock_guard lock(mu_);
  return synth_->Bank(channel);
}

int Engine::ChannelControl(int channel, int controller) {
  WaitSynth();
  std::lock_guard lock(mu_);
  return synth_->Control(channel, controller);
}

}  // namespace media
