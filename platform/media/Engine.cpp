#include "platform/media/Engine.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/media/AudioDevice.h"
#include "platform/media/MediaError.h"
#include "platform/media/MidiPort.h"
#include "platform/media/SongSetup.h"
#include "platform/media/SoundFontFile.h"
#include "platform/media/Synth.h"

namespace media {

Engine::Engine(EngineOptions options, std::function<void()> ended)
    : options_(std::move(options)), ended_(std::move(ended)) {
  if (options_.soundFont.empty()) options_.soundFont = DefaultSoundFontPath();
  ownFont_ = options_.soundFont;
  if (options_.driver.empty())
    if (const char* env = std::getenv("ORVELLA_AUDIO_DRIVER"); env != nullptr) options_.driver = env;
}

void Engine::Preload() {
  std::lock_guard lock(loadMu_);
  if (!synthFuture_.valid()) synthFuture_ = LoadSynthAsync(options_.soundFont, ownFont_, kSampleRate);
}

bool Engine::SoundFontRequested() {
  std::lock_guard lock(loadMu_);
  return synthFuture_.valid();
}

// Runs the ended function with `held` (endedMu_, taken under mu_) held;
// the thread is noted, as its own Close must not wait for itself.
void Engine::TellEnd([[maybe_unused]] std::unique_lock<std::mutex> held) {
  tellingThread_ = std::this_thread::get_id();
  ended_();
  tellingThread_ = std::thread::id();
}

Engine::~Engine() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  clockWake_.notify_all();
  watchWake_.notify_all();
  playWake_.notify_all();
  if (clock_.joinable()) clock_.join();
  if (watch_.joinable()) watch_.join();
  // A port hears the all-off messages before it is let go.
  Close();
  port_.reset();
  // Closing the device waits for a running callback; the lock is not held.
  device_.reset();
  // Waits for a synth still loading, so that its thread ends before us.
  std::lock_guard lock(loadMu_);
  if (synthFuture_.valid()) synthFuture_.wait();
}

std::shared_ptr<Synth> Engine::WaitSynth() {
  Preload();
  std::shared_ptr<Synth> synth;
  std::string wanted;
  {
    std::lock_guard lock(loadMu_);
    synth = synthFuture_.get();  // rethrows the loader's MediaError
    wanted = options_.soundFont;
  }
  std::lock_guard lock(mu_);
  // A synth met for the first time on another font than the one set is the
  // fallback's: that is told once.
  if (synth != synth_ && synth->SoundFontFile() != wanted)
    replacedFont_.emplace(wanted, synth->SoundFontFile());
  synth_ = synth;
  return synth;
}

void Engine::OpenDevice() {
  if (!options_.useDevice) return;
  if (!device_) device_ = std::make_unique<AudioDevice>(options_.driver);
  if (device_->IsOpen()) return;
  {
    std::lock_guard lock(mu_);
    firstBlockWaits_ = true;
  }
  device_->Open(kSampleRate, Fill, this);
}

void Engine::Fill(void* self, float* out, int frames) { static_cast<Engine*>(self)->Render(out, frames); }

void Engine::SetSoundFont(const std::string& path) {
  std::shared_future<std::shared_ptr<Synth>> old;
  std::lock_guard lock(loadMu_);
  if (path == options_.soundFont) return;
  options_.soundFont = path;
  // Loading starts now when a synth was wanted already; else with Preload.
  if (!synthFuture_.valid()) return;
  old = std::move(synthFuture_);
  synthFuture_ = LoadSynthAsync(path, ownFont_, kSampleRate);
}

void Engine::SetOutputPort(const std::string& port) {
  std::lock_guard lock(mu_);
  wantedPort_ = port;
}

std::string Engine::OutputPort() const {
  std::lock_guard lock(mu_);
  return wantedPort_;
}

void Engine::SetOutputPortB(const std::string& port) {
  std::lock_guard lock(mu_);
  wantedPortB_ = port;
}

std::string Engine::OutputPortB() const {
  std::lock_guard lock(mu_);
  return wantedPortB_;
}

void Engine::SetReset(ResetKind kind) {
  std::lock_guard lock(mu_);
  reset_ = kind;
}

ResetKind Engine::Reset() const {
  std::lock_guard lock(mu_);
  return reset_;
}

void Engine::SetPortTiming(const PortTiming& timing) {
  std::lock_guard lock(mu_);
  timing_ = timing;
}

PortTiming Engine::GetPortTiming() const {
  std::lock_guard lock(mu_);
  return timing_;
}

void Engine::SetLoopMode(LoopMode mode) {
  std::lock_guard lock(mu_);
  loopMode_ = mode;
}

LoopMode Engine::GetLoopMode() const {
  std::lock_guard lock(mu_);
  return loopMode_;
}

int Engine::LoopsDone() const { return shownLoops_; }

std::optional<std::string> Engine::TakeMissingPort() {
  std::lock_guard lock(mu_);
  return std::exchange(missingPort_, std::nullopt);
}

std::string Engine::TakeMissingPortReason() {
  std::lock_guard lock(mu_);
  return std::exchange(missingPortReason_, std::string());
}

std::optional<std::string> Engine::TakeRefusedSongFont() {
  std::lock_guard lock(mu_);
  return std::exchange(refusedSongFont_, std::nullopt);
}

std::vector<std::string> Engine::SoundFonts() {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->Fonts();
}

std::optional<std::pair<std::string, std::string>> Engine::TakeReplacedSoundFont() {
  std::lock_guard lock(mu_);
  return std::exchange(replacedFont_, std::nullopt);
}

void Engine::SetOnPortLost(std::function<void(const std::string&)> lost) {
  std::lock_guard lock(mu_);
  portLost_ = std::move(lost);
}

bool Engine::Open(const std::string& path) {
  bool wasPlaying = Close();
  if (OutputPort().empty()) Preload();
  const auto settle = std::chrono::duration_cast<std::chrono::microseconds>(GetPortTiming().settle).count();
  return Open(Piece::Load(path, kSampleRate, settle)) || wasPlaying;
}

bool Engine::Open(Piece piece) {
  bool wasPlaying = Close();
  std::string wanted, wantedB;
  std::shared_ptr<MidiPort> port;
  ResetKind reset;
  PortTiming timing;
  LoopMode loops;
  {
    std::lock_guard lock(mu_);
    wanted = wantedPort_;
    wantedB = wantedPortB_;
    port = port_;
    reset = reset_;
    timing = timing_;
    loops = loopMode_;
  }
  piece.UnrollLoop(loops);

  // A MIDI piece goes to the chosen port, when there is one; the open port
  // stays from piece to piece while it is the chosen one and its connection
  // still stands. A port that went away meanwhile is opened again (it may
  // have come back), or is missing.
  std::shared_ptr<MidiPort> old;
  if (piece.kind == PieceKind::kMidi) {
    if (port && (wanted.empty() || !SamePort(port->Name(), wanted) || !port->Reusable()))
      old = std::exchange(port, nullptr);
    if (!port && !wanted.empty()) {
      try {
        port = std::make_shared<MidiPort>(wanted);
      } catch (const MediaError& e) {
        std::lock_guard lock(mu_);
        missingPort_ = wanted;
        missingPortReason_ = e.what();
        wantedPort_.clear();
      }
    }
  }
  // Port B to a port of its own, kept while it is the chosen one and stands.
  if (port) {
    std::shared_ptr<MidiPort> b = port->PortB();
    if (b && (wantedB.empty() || !SamePort(b->Name(), wantedB) || !b->Reusable())) b.reset();
    if (!b && !wantedB.empty() && !SamePort(wantedB, port->Name())) {
      try {
        b = std::make_shared<MidiPort>(wantedB);
      } catch (const MediaError& e) {
        std::lock_guard lock(mu_);
        missingPort_ = wantedB;
        missingPortReason_ = e.what();
      }
    }
    port->SetPortB(b);
  }
  if (old) {
    std::lock_guard lock(mu_);
    if (port_ == old) port_.reset();
  }
  old.reset();  // its all-off messages go out before the new piece starts
  std::shared_ptr<Synth> synth;
  if (piece.kind == PieceKind::kMidi && !port) synth = WaitSynth();
  // The song's own SoundFont, above the chosen one for this song.
  if (synth && !piece.setup.soundFont.empty()) {
    const std::string& font = piece.setup.soundFont;
    std::error_code ec;
    const auto size = std::filesystem::file_size(font, ec);
    if (ec || size > kMaxSongFontBytes || SoundFontFormatOf(font) == SoundFontFormat::kNone ||
        !synth->Stack(font)) {
      std::lock_guard lock(mu_);
      refusedSongFont_ = font;
    }
  }
  if (piece.kind == PieceKind::kMidi) reset = ResolveReset(reset, piece.song);
  if (piece.kind == PieceKind::kWave || !port) OpenDevice();
  if (port) StartThreads();
  if (piece.kind == PieceKind::kMidi && port) {
    // The port's pace: SysEx at the wire rate; the length shown follows.
    PaceSysEx(piece.song, timing);
    piece.endFrame = piece.song.lengthMicros * kSampleRate / 1000000;
    auto info = std::make_shared<PieceInfo>(*piece.info);
    info->lengthMicros = piece.song.lengthMicros;
    piece.info = std::move(info);
  }
  const auto settle = std::chrono::duration_cast<std::chrono::microseconds>(timing.settle);
  if (port) {
    port->SetSettle(settle);
    port->SetSysExGap(std::chrono::duration_cast<std::chrono::microseconds>(timing.sysexGap));
  }

  std::lock_guard lock(mu_);
  pieceSettle_ = reset == ResetKind::kNone ? std::chrono::microseconds(0) : settle;
  if (port) port_ = port;
  clockDriven_ = piece.kind == PieceKind::kMidi && port;
  pieceSynth_ = synth;
  MidiOutput* output = clockDriven_ ? static_cast<MidiOutput*>(port.get()) : synth.get();
  player_.Load(std::move(piece), output, reset);
  Publish();
  return wasPlaying;
}

bool Engine::Close() {
  Piece old;  // freed after the lock is released
  bool wasPlaying = false;
  {
    std::lock_guard lock(mu_);
    wasPlaying = player_.Playing();
    old = player_.Unload();
    clockDriven_ = false;
    // A song's own font goes with the song.
    if (pieceSynth_) pieceSynth_->Unstack();
    pieceSynth_.reset();
    Publish();
  }
  // The end of the piece just closed may have been found before: its notice
  // is told before Close returns, never after (the caller may then count
  // the next notice as its next piece's).
  if (tellingThread_.load() != std::this_thread::get_id()) std::lock_guard wait(endedMu_);
  return wasPlaying;
}

void Engine::Publish() {
  shownOpen_ = player_.Loaded();
  shownKind_ = player_.Kind();
  shownPlaying_ = player_.Playing();
  shownAtEnd_ = player_.AtEnd();
  shownPosition_ = player_.Position();
  shownLength_ = player_.Length();
  shownLoops_ = player_.LoopsDone();
  PlayerState state;
  state.volume = player_.Volume();
  if (player_.Loaded()) {
    state.open = true;
    state.kind = player_.Kind();
    state.playing = player_.Playing();
    state.positionMs = player_.Position() * 1000 / kSampleRate;
    state.loopsDone = player_.LoopsDone();
    state.lengthMs = player_.LengthKnown() ? player_.Length() * 1000 / kSampleRate : -1;
  }
  std::lock_guard lock(infoMu_);
  if (shownInfo_ != player_.Info()) shownInfo_ = player_.Info();
  shownState_ = state;
  shownFrames_ = player_.Position();
  shownLengthFrames_ = player_.Length();
  // Between its events a piece that plays to a port is where the clock says,
  // from the place it has reached.
  if (clockDriven_ && player_.Playing())
    shownClock_ = anchor_;
  else
    shownClock_.reset();
}

bool Engine::IsOpen() const { return shownOpen_; }

PieceKind Engine::Kind() const { return shownKind_; }

PieceInfoPtr Engine::Info() const {
  std::lock_guard lock(infoMu_);
  return shownInfo_;
}

bool Engine::Play() {
  std::lock_guard lock(mu_);
  bool wasPlaying = PlayLocked();
  Publish();
  playWake_.notify_all();
  return wasPlaying;
}

bool Engine::PlayLocked() {
  bool wasPlaying = player_.Play();
  if (clockDriven_ && !wasPlaying && player_.Playing()) {
    // Times count from the piece's start: resuming shifts the start back by
    // what has played. A reset needs a moment before the first note.
    std::int64_t played = player_.PlayedMicros();
    anchor_ = std::max(Clock::now(), stateDone_) - std::chrono::microseconds(played);
    if (played == 0) anchor_ += pieceSettle_;
    port_->SetStart(anchor_);
    clockWake_.notify_all();
    watchWake_.notify_all();
  }
  return wasPlaying;
}

bool Engine::Stop() {
  std::lock_guard lock(mu_);
  const bool wasPlaying = StopLocked();
  Publish();
  return wasPlaying;
}

bool Engine::StopLocked() {
  const bool wasPlaying = player_.Stop();
  // The port dropped the events sent ahead that were not out yet; they go
  // again when the piece plays on.
  if (wasPlaying && clockDriven_)
    if (auto out = port_->PlayedOut())
      player_.TakeBack(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - anchor_).count(),
                       *out);
  return wasPlaying;
}

void Engine::Panic() {
  std::lock_guard lock(mu_);
  if (clockDriven_ && player_.Playing()) {
    // The events sent ahead go again after the all-off messages, as after
    // a stop and a play.
    StopLocked();
    port_->SoundsOff();
    PlayLocked();
  } else if (port_) {
    port_->SoundsOff();
  }
  if (synth_) synth_->Panic();
}

bool Engine::Playing() const { return shownPlaying_; }

bool Engine::AtEnd() const { return shownAtEnd_; }

std::int64_t Engine::Position() const {
  std::lock_guard lock(infoMu_);
  return ShownFrames();
}

// A piece that plays to a port moves with the clock between its events.
std::int64_t Engine::ShownFrames() const {
  const std::int64_t at = shownFrames_;
  if (!shownClock_) return at;
  const auto played =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *shownClock_).count();
  return std::clamp<std::int64_t>(played * kSampleRate / 1000000, at, std::max(shownLengthFrames_, at));
}

std::int64_t Engine::Length() const { return shownLength_; }

void Engine::Seek(std::int64_t frame) {
  std::lock_guard lock(mu_);
  if (!player_.Loaded()) return;
  player_.Seek(frame);
  if (clockDriven_) {
    // The reset the port got needs its moment, and the state its time on
    // the wire, before the piece goes on; times count from the new place.
    stateDone_ = Clock::now() + pieceSettle_ + std::chrono::microseconds(player_.StateMicros());
    if (player_.Playing()) {
      anchor_ = stateDone_ - std::chrono::microseconds(player_.PlayedMicros());
      port_->SetStart(anchor_);
      clockWake_.notify_all();
    }
  }
  Publish();
}

void Engine::SetVolume(int percent) {
  std::lock_guard lock(mu_);
  player_.SetVolume(percent);
  Publish();
}

int Engine::Volume() const {
  std::lock_guard lock(infoMu_);
  return shownState_.volume;
}

PlayerState Engine::State() const {
  std::lock_guard lock(infoMu_);
  PlayerState state = shownState_;
  if (state.open) state.positionMs = ShownFrames() * 1000 / kSampleRate;
  return state;
}

void Engine::Render(float* out, int frames) {
  // A piece that plays to a port leaves the stream silent, without waiting
  // for the lock that the timing thread uses.
  if (clockDriven_) {
    std::memset(out, 0, static_cast<std::size_t>(frames) * 2 * sizeof(float));
    return;
  }
  std::unique_lock<std::mutex> telling(endedMu_, std::defer_lock);
  {
    std::unique_lock lock(mu_);
    if (firstBlockWaits_) {
      playWake_.wait_for(lock, kFirstBlockWait, [this] { return player_.Playing() || quit_; });
      firstBlockWaits_ = false;
    }
    if (clockDriven_) {
      std::memset(out, 0, static_cast<std::size_t>(frames) * 2 * sizeof(float));
      return;
    }
    const bool ended = player_.Render(out, frames, pieceSynth_.get());
    Publish();
    if (ended && ended_) telling.lock();
  }
  if (telling.owns_lock()) TellEnd(std::move(telling));
}

void Engine::StartThreads() {
  if (clock_.joinable()) return;
  clock_ = std::thread([this] { ClockLoop(); });
  watch_ = std::thread([this] { WatchLoop(); });
}

// Sends each event of a piece that plays to a port at its time: the time of
// the event from the start of the piece, after the piece's anchor, so that
// lateness of one wake-up never adds up over the piece. A port that takes
// events ahead of time with their due time (JACK) gets them that much
// early, and places them itself.
void Engine::ClockLoop() {
  // A sequencer's thread: real-time scheduling where the system grants it
  // (as JACK's own threads have), so that a busy machine does not make the
  // notes late; an ordinary thread otherwise.
  sched_param param{};
  param.sched_priority = 5;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  std::unique_lock lock(mu_);
  while (!quit_) {
    if (!clockDriven_ || !player_.Playing()) {
      clockWake_.wait(lock);
      continue;
    }
    const std::int64_t ahead = port_->Ahead().count();
    const auto played = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - anchor_).count();
    const bool atEnd = player_.Advance(played, ahead);
    Publish();
    if (atEnd) {
      if (ended_) {
        std::unique_lock telling(endedMu_);
        lock.unlock();
        TellEnd(std::move(telling));
      } else {
        lock.unlock();
      }
      lock.lock();
      continue;
    }
    clockWake_.wait_until(lock, anchor_ + std::chrono::microseconds(player_.NextDueMicros(ahead)));
  }
}

// Looks for the port of the playing piece every kPortCheck; when it has
// gone, the piece closes and the built-in synth becomes the output.
void Engine::WatchLoop() {
  std::unique_lock lock(mu_);
  while (!quit_) {
    if (!clockDriven_ || !player_.Playing()) {
      watchWake_.wait(lock);
      continue;
    }
    watchWake_.wait_for(lock, kPortCheck);
    if (quit_ || !clockDriven_ || !player_.Playing()) continue;
    std::shared_ptr<MidiPort> port = port_;
    lock.unlock();
    bool there = port->StillThere();
    lock.lock();
    if (there || port != port_ || !clockDriven_) continue;
    const std::string name = port->Name();
    Piece old = player_.Unload();
    clockDriven_ = false;
    port_.reset();
    Publish();
    if (SamePort(wantedPort_, name)) wantedPort_.clear();
    std::function<void(const std::string&)> lost = portLost_;
    lock.unlock();
    old = Piece{};
    port.reset();
    if (lost) lost(name);
    lock.lock();
  }
}

int Engine::ChannelProgram(int channel) {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->Program(channel);
}

int Engine::ChannelBank(int channel) {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->Bank(channel);
}

int Engine::ChannelControl(int channel, int controller) {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->Control(channel, controller);
}

int Engine::ChannelPitchBend(int channel) {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->PitchBend(channel);
}

int Engine::ChannelBendRange(int channel) {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->BendRange(channel);
}

int Engine::ActiveVoices() {
  auto synth = WaitSynth();
  std::lock_guard lock(mu_);
  return synth->ActiveVoices();
}

}  // namespace media
