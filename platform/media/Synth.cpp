/*
 * Wraps one FluidSynth synth with its SoundFont for the player. The constructor makes settings,
 * synth and font in that order; then Send feeds it events and Render draws the sound. Stopping
 * comes in degrees: SoundsOff cuts the voices, Silence empties the effects too, and Reset and
 * Panic also deal with channel state. A reset must be followed by PortBDrums, or port B loses its
 * drum channel. LoadSynthAsync does the slow construction on another thread.
 */
#include "platform/media/Synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/media/MediaError.h"
#include "platform/media/MidiState.h"
#include "platform/media/SmfWriter.h"
#include "platform/media/SoundFontFile.h"

namespace media {
namespace {

// FluidSynth logs to stderr by default; its warnings (a missing instrument
// substituted, say) are normal in playback and are kept quiet. Errors stay.
void QuietLog() {
  // Log functions belong to the process, not to a synth, and synths can be made on several threads
  // at once.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
  });
}

}  // namespace

std::string DefaultSoundFontPath() {
  if (const char* env = std::getenv("ORVELLA_SOUNDFONT"); env != nullptr && *env != '\0') return env;
  static constexpr std::array<const char*, 6> candidates = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/FluidR3_GM.sf3",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/sounds/sf3/MuseScore_General.sf3",
  };
  std::error_code ec;
  for (const char* path : candidates)
    if (std::filesystem::is_regular_file(path, ec)) return path;
  return {};
}

// A constructor that throws never reaches the destructor, so from new_fluid_settings on each
// failure frees by hand what was made. The checks before it own nothing yet.
Synth::Synth(const std::string& soundFont, double sampleRate) : soundFont_(soundFont) {
  QuietLog();
  if (soundFont.empty()) throw MediaError(ErrorKind::kNoSoundFont, "no SoundFont found");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(soundFont, ec))
    throw MediaError(ErrorKind::kNoSoundFont, "SoundFont " + soundFont + " does not exist");
  if (SoundFontFormatOf(soundFont) == SoundFontFormat::kNone)
    throw MediaError(ErrorKind::kNoSoundFont, soundFont + " is not a SoundFont");
  settings_ = new_fluid_settings();
  fluid_settings_setint(settings_, "synth.device-id", 16);
  // Both ports of a two-port song: port B on channels 17 to 32.
  fluid_settings_setint(settings_, "synth.midi-channels", 32);
  fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
  // A General MIDI font is over 100 MiB of samples, of which a piece uses a
  // few instruments: each preset's samples are read when a channel selects
  // it, not all of them at start-up.
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) {
    delete_fluid_settings(settings_);
    throw MediaError(ErrorKind::kUnknown, "cannot create the synth");
  }
  // The 1 makes the channels choose their presets anew, now from the loaded font.
  if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
    throw MediaError(ErrorKind::kNoSoundFont, "cannot load SoundFont " + soundFont);
  }
  PortBDrums();
}

Synth::~Synth() {
  // The synth uses the settings, so it goes first.
  delete_fluid_synth(synth_);
  delete_fluid_settings(settings_);
}

void Synth::Send(const MidiEvent& e, const std::uint8_t* pool) {
  const int channel = ChannelOf(e);
  switch (e.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, channel, e.data1); break;
    case 0x90: fluid_synth_noteon(synth_, channel, e.data1, e.data2); break;
    case 0xA0: fluid_synth_key_pressure(synth_, channel, e.data1, e.data2); break;
    case 0xB0: fluid_synth_cc(synth_, channel, e.data1, e.data2); break;
    case 0xC0: fluid_synth_program_change(synth_, channel, e.data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, channel, e.data1); break;
    // Two 7-bit halves, the low one first: 0x00 and 0x40 give 64 * 128 = 8192, the centre.
    case 0xE0: fluid_synth_pitch_bend(synth_, channel, e.data1 | (e.data2 << 7)); break;
    case 0xF0:
      if (e.sysexLength > 0) {
        fluid_synth_sysex(synth_, reinterpret_cast<const char*>(pool + e.sysexOffset),
                          static_cast<int>(e.sysexLength), nullptr, nullptr, nullptr, 0);
        if (MidiState::IsResetMessage(pool + e.sysexOffset, e.sysexLength)) PortBDrums();
      }
      break;
  }
}

// Left and right share one buffer, at offsets 0 and 1 with a stride of 2: frame 3 lies at out[6]
// and out[7].
void Synth::Render(float* out, int frames) { fluid_synth_write_float(synth_, frames, out, 0, 2, out, 1, 2); }

// -1 means every channel. The reverb and chorus tail rings on.
void Synth::SoundsOff() { fluid_synth_all_sounds_off(synth_, -1); }

void Synth::Silence() {
  fluid_synth_all_sounds_off(synth_, -1);
  // The effects keep their delay lines through a reset or switching them off
  // and on; only rendering empties them.
  constexpr int kBlock = 1024;
  double rate = 44100;
  fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
  // At 44100 Hz: 132300 / 1024 = 129, plus 1 makes 130 blocks, about three seconds.
  const int maxBlocks = static_cast<int>(3 * rate) / kBlock + 1;
  std::array<float, 2 * kBlock> scratch{};
  for (int i = 0; i < maxBlocks; ++i) {
    Render(scratch.data(), kBlock);
    float peak = 0;
    for (float v : scratch) peak = std::max(peak, std::fabs(v));
    if (peak < 1e-5f) break;
  }
}

void Synth::Reset(ResetKind kind) {
  const auto& body = ResetBody(kind);
  // An empty body sends no reset, but the sound is still cut and the drum channel set.
  if (!body.empty())
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()),
                      nullptr, nullptr, nullptr, 0);
  Silence();
  PortBDrums();
}

// FluidSynth makes only its tenth channel a drum channel; port B's tenth
// (channel 26 of 32) is one too, as on a module with two inputs. A reset
// makes it melodic again, so it is set after each.
void Synth::PortBDrums() {
  fluid_synth_set_channel_type(synth_, 25, CHANNEL_TYPE_DRUM);
  // Bank 128 is FluidSynth's drum bank, and the bank select takes hold only with the program
  // change after it. A kit the song had chosen on this channel is replaced by program 0.
  fluid_synth_bank_select(synth_, 25, 128);
  fluid_synth_program_change(synth_, 25, 0);
}

void Synth::Panic() {
  Silence();
  const int channels = fluid_synth_count_midi_channels(synth_);
  // Unlike Reset, no System Exclusive goes out here, so the programs and port B's drum channel
  // stay as they are.
  for (int ch = 0; ch < channels; ++ch) {
    fluid_synth_cc(synth_, ch, 121, 0);
    fluid_synth_cc(synth_, ch, 64, 0);
  }
}

bool Synth::Stack(const std::string& path) {
  // The old font goes even when the new one then fails to load.
  Unstack();
  const int id = fluid_synth_sfload(synth_, path.c_str(), 1);
  if (id == FLUID_FAILED) return false;
  stacked_ = id;
  return true;
}

void Synth::Unstack() {
  if (stacked_ < 0) return;
  // The 1 has the channels choose their presets again, so that none keeps one of the font taken
  // away.
  fluid_synth_sfunload(synth_, stacked_, 1);
  stacked_ = -1;
}

std::vector<std::string> Synth::Fonts() {
  std::vector<std::string> fonts;
  for (int i = 0, n = fluid_synth_sfcount(synth_); i < n; ++i)
    if (fluid_sfont_t* font = fluid_synth_get_sfont(synth_, i))
      fonts.emplace_back(fluid_sfont_get_name(font));
  return fonts;
}

int Synth::ActiveVoices() { return fluid_synth_get_active_voice_count(synth_); }

int Synth::Program(int channel) {
  // The call fills all three; starting at 0 gives a defined answer should it fail.
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(synth_, channel, &sfont, &bank, &program);
  return program;
}

int Synth::Bank(int channel) {
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(synth_, channel, &sfont, &bank, &program);
  return bank;
}

int Synth::Control(int channel, int controller) {
  int value = 0;
  fluid_synth_get_cc(synth_, channel, controller, &value);
  return value;
}

int Synth::PitchBend(int channel) {
  int value = 0;
  fluid_synth_get_pitch_bend(synth_, channel, &value);
  return value;
}

int Synth::BendRange(int channel) {
  int value = 0;
  fluid_synth_get_pitch_wheel_sens(synth_, channel, &value);
  return value;
}

std::shared_future<std::shared_ptr<Synth>> LoadSynthAsync(const std::string& soundFont,
                                                          const std::string& fallback, double sampleRate) {
  // The strings are copied into the lambda, since the caller's may be gone before the thread ends.
  // An exception is kept in the future and thrown at get(). Destroying the last copy of the future
  // waits for the thread.
  return std::async(std::launch::async,
                    [soundFont, fallback, sampleRate] {
                      try {
                        return std::make_shared<Synth>(soundFont, sampleRate);
                      } catch (const MediaError& e) {
                        if (e.Kind() != ErrorKind::kNoSoundFont || fallback.empty() || fallback == soundFont)
                          throw;
                      }
                      // Outside the try, so that a failure of the fallback too reaches whoever
                      // asks the future.
                      return std::make_shared<Synth>(fallback, sampleRate);
                    })
      .share();
}

}  // namespace media
