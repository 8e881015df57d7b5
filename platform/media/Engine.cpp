#include "platform/media/Engine.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/media/MediaError.h"
#include "platform/media/Synth.h"
#include "platform/media/WaveFile.h"

namespace media {

PieceKind PieceKindOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PieceKind::kNone;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "mid" || ext == "midi" || ext == "smf" || ext == "kar") return PieceKind::kMidi;
  if (ext == "wav") return PieceKind::kWave;
  return PieceKind::kNone;
}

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
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
  if (!options_.useDevice || device_ != 0) return;
  if (!sdlStarted_) {
    if (!options_.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, options_.driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw MediaError(ErrorKind::kNoDevice, std::string("audio: ") + SDL_GetError());
    sdlStarted_ = true;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = this;
  // No change allowed: SDL converts to whatever the device really takes.
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) throw MediaError(ErrorKind::kNoDevice, std::string("audio: ") + SDL_GetError());
  device_ = device;
  SDL_PauseAudioDevice(device_, 0);
}

void Engine::Callback(void* user, std::uint8_t* stream, int length) {
  static_cast<Engine*>(user)->Render(reinterpret_cast<float*>(stream),
                                     length / static_cast<int>(2 * sizeof(float)));
}

bool Engine::Open(const std::string& path) {
  bool wasPlaying = Close();
  Preload();
  PieceKind kind = PieceKindOf(path);
  MidiSong song;
  std::unique_ptr<WaveSource> wave;
  switch (kind) {
    case PieceKind::kNone:
      throw MediaError(ErrorKind::kUnsupported, path + ": no device plays files of this kind");
    case PieceKind::kMidi:
      song = LoadMidiFile(path);
      WaitSynth();
      break;
    case PieceKind::kWave: wave = WaveSource::FromFile(path, kSampleRate); break;
  }
  OpenDevice();

  std::vector<std::int64_t> frames;
  frames.reserve(song.events.size());
  for (const MidiEvent& e : song.events) frames.push_back(e.micros * kSampleRate / 1000000);
  std::lock_guard lock(mu_);
  kind_ = kind;
  endFrame_ = song.lengthMicros * kSampleRate / 1000000;
  song_ = std::move(song);
  eventFrames_ = std::move(frames);
  wave_ = std::move(wave);
  RewindLocked();
  return wasPlaying;
}

bool Engine::Close() {
  std::unique_ptr<WaveSource> wave;
  MidiSong song;
  std::lock_guard lock(mu_);
  bool wasPlaying = playing_;
  playing_ = false;
  if (kind_ == PieceKind::kMidi && synth_) synth_->SoundsOff();
  kind_ = PieceKind::kNone;
  song = std::move(song_);
  song_ = MidiSong{};
  eventFrames_.clear();
  wave = std::move(wave_);
  pos_ = endFrame_ = tail_ = 0;
  next_ = 0;
  return wasPlaying;
}

bool Engine::IsOpen() const {
  std::lock_guard lock(mu_);
  return kind_ != PieceKind::kNone;
}

PieceKind Engine::Kind() const {
  std::lock_guard lock(mu_);
  return kind_;
}

bool Engine::Play() {
  std::lock_guard lock(mu_);
  if (kind_ == PieceKind::kNone) return false;
  bool wasPlaying = playing_;
  if (!playing_ && AtEndLocked()) RewindLocked();
  playing_ = true;
  return wasPlaying;
}

bool Engine::Stop() {
  std::lock_guard lock(mu_);
  bool wasPlaying = playing_;
  playing_ = false;
  if (kind_ == PieceKind::kMidi) synth_->SoundsOff();
  return wasPlaying;
}

bool Engine::Playing() const {
  std::lock_guard lock(mu_);
  return playing_;
}

bool Engine::AtEnd() const {
  std::lock_guard lock(mu_);
  return AtEndLocked();
}

bool Engine::AtEndLocked() const {
  switch (kind_) {
    case PieceKind::kMidi: return next_ == eventFrames_.size() && pos_ >= endFrame_;
    case PieceKind::kWave: return waveDone_;
    case PieceKind::kNone: break;
  }
  return false;
}

std::int64_t Engine::Position() const {
  std::lock_guard lock(mu_);
  return pos_;
}

std::int64_t Engine::Length() const {
  std::lock_guard lock(mu_);
  if (kind_ == PieceKind::kWave) return std::max(wave_->LengthFrames(), waveDone_ ? pos_ : 0);
  return endFrame_;
}

// Back to the first frame. A MIDI piece starts on a freshly reset synth, so
// no program, controller or bank-selection style of the last piece remains.
void Engine::RewindLocked() {
  pos_ = 0;
  tail_ = 0;
  next_ = 0;
  waveDone_ = false;
  if (kind_ == PieceKind::kMidi) synth_->Reset();
  if (kind_ == PieceKind::kWave) wave_->Rewind();
}

// The piece has played to its end: the sound is cut and the request ends.
void Engine::FinishLocked(float* out, int frames) {
  if (kind_ == PieceKind::kMidi) synth_->SoundsOff();
  playing_ = false;
  std::memset(out, 0, static_cast<std::size_t>(frames) * 2 * sizeof(float));
  if (ended_) ended_();
}

void Engine::Render(float* out, int frames) {
  std::lock_guard lock(mu_);
  int done = 0;
  const std::int64_t maxTail = std::int64_t{kMaxTailSeconds} * kSampleRate;
  while (done < frames) {
    float* dst = out + 2 * done;
    int left = frames - done;
    if (!playing_) {
      std::memset(dst, 0, static_cast<std::size_t>(left) * 2 * sizeof(float));
      return;
    }
    if (kind_ == PieceKind::kWave) {
      int got = wave_->Read(dst, left);
      pos_ += got;
      done += got;
      if (got < left) {
        waveDone_ = true;
        FinishLocked(dst + 2 * got, left - got);
        return;
      }
      continue;
    }
    // Every event due at this frame goes to the synth before the frame is
    // rendered; the run of frames stops at the next event's frame.
    while (next_ < eventFrames_.size() && eventFrames_[next_] <= pos_)
      synth_->Dispatch(song_.events[next_++], song_.sysex.data());
    std::int64_t run;
    bool inTail = false;
    if (next_ < eventFrames_.size()) {
      run = eventFrames_[next_] - pos_;
    } else if (pos_ < endFrame_) {
      run = endFrame_ - pos_;
    } else {
      if (tail_ >= maxTail || synth_->ActiveVoices() == 0) {
        FinishLocked(dst, left);
        return;
      }
      run = maxTail - tail_;
      inTail = true;
    }
    int n = static_cast<int>(std::min<std::int64_t>(run, left));
    synth_->Render(dst, n);
    done += n;
    if (inTail) {
      tail_ += n;
    } else {
      pos_ += n;
    }
  }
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
