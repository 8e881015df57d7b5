// The built-in output: the FluidSynth synth that plays the sequenced events, with its SoundFont.
// It is created with synth.device-id 16 so that GS and XG System Exclusive
// messages addressed to device 0x10 (what GS files use) are honoured, and
// with 32 channels: port B of a two-port song plays on channels 17-32 (16
// to 31 here), as on a GS module with two inputs.
//
// Not thread-safe by itself: the engine calls it under its own lock.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/Output.h"

// FluidSynth's own names for its types.
typedef struct _fluid_hashtable_t fluid_settings_t;  // NOLINT(bugprone-reserved-identifier)
typedef struct _fluid_synth_t fluid_synth_t;         // NOLINT(bugprone-reserved-identifier)

namespace media {

// The SoundFont to use: $ORVELLA_SOUNDFONT when set (even when it does not
// exist, so that a wrong setting is reported and not silently replaced), else
// the first that exists of the system's General MIDI fonts: default-GM.sf2
// (Debian's alternative), FluidR3_GM.sf2, TimGM6mb.sf2 (and their .sf3 forms).
// Empty when there is none.
std::string DefaultSoundFontPath();

class Synth : public MidiOutput {
 public:
  // Loads the SoundFont; raises MediaError kNoSoundFont when it cannot.
  Synth(const std::string& soundFont, double sampleRate);
  ~Synth() override;
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  void Send(const MidiEvent& event, const std::uint8_t* pool) override;
  // Renders `frames` stereo frames, interleaved, into `out` (overwriting it).
  void Render(float* out, int frames);
  // Cuts every sounding voice at once.
  void SoundsOff() override;
  // Cuts every voice and lets the reverb and chorus die away at once: the
  // synth renders on, thrown away, until its output is below -100 dB (at
  // most three seconds), a few milliseconds of work for a second of tail.
  void Silence() override;
  // Sends the reset (a GS reset also puts bank selection back to GS style
  // after a song's GM-on or XG reset) and silences as Silence does, so that
  // a piece started anew or elsewhere hears nothing of before.
  void Reset(ResetKind kind) override;
  int ActiveVoices() override;
  // Every voice cut, the effects emptied (as Silence) and Reset All
  // Controllers and sustain off on every channel, at once.
  void Panic();

  // What a channel currently has: program, bank, a controller's value.
  int Program(int channel);
  int Bank(int channel);
  int Control(int channel, int controller);
  // The channel's pitch bend (0 to 16383) and its range in semitones.
  int PitchBend(int channel);
  int BendRange(int channel);

  // The SoundFont file the synth plays with.
  const std::string& SoundFontFile() const { return soundFont_; }
  // A song's own SoundFont, stacked above the synth's own until Unstack
  // (one at a time); false when it cannot be loaded.
  bool Stack(const std::string& path);
  void Unstack();
  // The fonts loaded, the top of the stack first.
  std::vector<std::string> Fonts();

 private:
  void PortBDrums();

  std::string soundFont_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int stacked_ = -1;  // the song's own font's id
};

// Creates the synth on a thread of its own, so that a large SoundFont loads
// while the program starts; the engine waits for it at its first MIDI file.
// When `soundFont` cannot be loaded and `fallback` is another file, the synth
// is made with `fallback` instead (its SoundFontFile tells), so that a bad
// choice of font does not silence every piece.
std::shared_future<std::shared_ptr<Synth>> LoadSynthAsync(const std::string& soundFont,
                                                          const std::string& fallback, double sampleRate);

}  // namespace media
