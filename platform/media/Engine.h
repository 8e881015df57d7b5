// The playback engine: one open piece (Piece), its player (Player) and the
// output the player plays to. The built-in output is the FluidSynth synth
// (Synth) rendered into the SDL2 audio stream (AudioDevice), whose callback,
// on SDL's audio thread, calls Render; WAV pieces play through the same
// stream. At the end of a piece the engine calls its `ended` function, on
// the thread that rendered.
//
// Settings, read from the environment when EngineOptions leaves them empty:
//   ORVELLA_AUDIO_DRIVER  the SDL audio driver ("dummy" and "disk" need no
//                         sound card; "disk" writes to $SDL_DISKAUDIOFILE);
//                         unset: SDL's own choice (PulseAudio, ALSA, ...)
//   ORVELLA_SOUNDFONT     the SoundFont file; unset: see DefaultSoundFontPath
//
// Every public function may be called from any thread; the engine's lock
// is held only for short steps and never while SDL waits for its callback.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/Piece.h"
#include "platform/media/Player.h"

namespace media {

class AudioDevice;
class Synth;

struct EngineOptions {
  std::string driver;     // empty: $ORVELLA_AUDIO_DRIVER, else SDL's choice
  std::string soundFont;  // empty: DefaultSoundFontPath()
  bool useDevice = true;  // false: no device; the caller drives Render
};

class Engine {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxTailSeconds = Player::kMaxTailSeconds;

  // Loads nothing and opens no device yet: both wait for the first Open (or
  // Preload), so that a program with a player starts at once.
  Engine(EngineOptions options, std::function<void()> ended);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts loading the SoundFont on a thread of its own, once.
  void Preload();

  // Closes the open piece (see Close), then opens `path`, waiting for the
  // synth and the device. Raises MediaError; the engine then holds nothing.
  // Returns whether a playing piece was closed.
  bool Open(const std::string& path);
  // Returns whether a piece was playing.
  bool Close();
  bool IsOpen() const;
  PieceKind Kind() const;
  // Starts playing from the position, after returning to the start when the
  // position is at the end. Returns whether it was playing already; false
  // without a piece, and nothing starts then.
  bool Play();
  // Stops where the piece is, cutting the sound. Returns whether it played.
  bool Stop();
  bool Playing() const;
  bool AtEnd() const;

  const std::string& SoundFontPath() const { return options_.soundFont; }

  // Position and length in frames of kSampleRate.
  std::int64_t Position() const;
  std::int64_t Length() const;

  // Renders `frames` interleaved stereo frames into `out`: the audio
  // callback's work, or a test's.
  void Render(float* out, int frames);

  // The synth's channel state (waits for the synth), for checks.
  int ChannelProgram(int channel);
  int ChannelBank(int channel);
  int ChannelControl(int channel, int controller);

 private:
  Synth* WaitSynth();
  void OpenDevice();
  static void Fill(void* self, float* out, int frames);

  EngineOptions options_;
  std::function<void()> ended_;
  std::mutex loadMu_;  // guards synthFuture_
  std::shared_future<std::shared_ptr<Synth>> synthFuture_;
  std::unique_ptr<AudioDevice> device_;

  mutable std::mutex mu_;
  // Everything below is guarded by mu_.
  std::shared_ptr<Synth> synth_;
  Player player_{kSampleRate};
};

}  // namespace media
