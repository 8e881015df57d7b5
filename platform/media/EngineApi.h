// The playback engine as the program sees it: an interface, so that the
// engine and the sound libraries it stands on (FluidSynth, SDL2, libsndfile,
// RtMidi, JACK and all they pull in) live in a module of their own,
// orvella-sound.so, which the program opens when it first needs sound and
// not while its window comes up (SoundModule.h finds and opens it).
//
// The module exports one C function, kSoundModuleEntry, of type
// SoundModuleEntry: given the interface version the program was built with,
// it returns the module's SoundApi, or null when it was built for another.
// The module and the program are built by the same compiler from the same
// tree, so C++ virtual calls, std types and MediaError (thrown by
// EngineApi::Open) cross between them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/Output.h"
#include "platform/media/Piece.h"
#include "platform/media/PlayerState.h"
#include "platform/media/PortTiming.h"
#include "platform/media/SongLoop.h"
#include "platform/media/WaveRender.h"

namespace media {

// One engine: the calls of Engine (Engine.h says what each does and from
// which threads they may come).
class EngineApi {
 public:
  // The rate of Position and Length.
  static constexpr int kSampleRate = 44100;

  virtual ~EngineApi() = default;

  virtual void Preload() = 0;
  virtual bool SoundFontRequested() = 0;
  // Raises MediaError.
  virtual bool Open(const std::string& path) = 0;
  virtual bool Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual PieceKind Kind() const = 0;
  virtual PieceInfoPtr Info() const = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool Playing() const = 0;
  virtual bool AtEnd() const = 0;

  virtual const std::string& SoundFontPath() const = 0;
  virtual void SetSoundFont(const std::string& path) = 0;
  virtual void SetOutputPort(const std::string& port) = 0;
  virtual std::string OutputPort() const = 0;
  virtual void SetReset(ResetKind kind) = 0;
  virtual ResetKind Reset() const = 0;
  virtual std::optional<std::string> TakeMissingPort() = 0;
  // Why the missing port could not be opened (the port library's text), ""
  // when none is known; taken with the port.
  virtual std::string TakeMissingPortReason() = 0;
  virtual std::optional<std::pair<std::string, std::string>> TakeReplacedSoundFont() = 0;
  virtual void SetOnPortLost(std::function<void(const std::string& port)> lost) = 0;
  virtual void SetPortTiming(const PortTiming& timing) = 0;
  virtual PortTiming GetPortTiming() const = 0;
  virtual void Panic() = 0;
  virtual void SetLoopMode(LoopMode mode) = 0;
  virtual LoopMode GetLoopMode() const = 0;
  virtual int LoopsDone() const = 0;
  virtual std::optional<std::string> TakeRefusedSongFont() = 0;
  virtual void SetOutputPortB(const std::string& port) = 0;
  virtual std::string OutputPortB() const = 0;

  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Length() const = 0;
  virtual void Seek(std::int64_t frame) = 0;
  virtual void SetVolume(int percent) = 0;
  virtual int Volume() const = 0;
  virtual PlayerState State() const = 0;

  // The synth's channel state, for checks.
  virtual int ChannelProgram(int channel) = 0;
  virtual int ChannelBank(int channel) = 0;
  virtual int ChannelControl(int channel, int controller) = 0;
};

// What the module offers: engines, and the MIDI ports (MidiPort.h).
class SoundApi {
 public:
  // An engine with the default options (driver and SoundFont from the
  // environment, the audio device opened at the first piece); `ended` as
  // Engine's.
  virtual std::unique_ptr<EngineApi> NewEngine(std::function<void()> ended) const = 0;
  virtual std::vector<std::string> ListMidiPorts() const = 0;
  virtual bool SamePort(const std::string& a, const std::string& b) const = 0;
  // RenderToWave of WaveRender.h, on a synth of its own; any thread.
  virtual bool RenderWave(const std::string& in, const std::string& out, const RenderOptions& options,
                          const RenderProgress& progress) const = 0;

 protected:
  ~SoundApi() = default;  // the module's own, never deleted by the program
};

// Raised when the calls above change, so that a module of another build is
// refused rather than called wrongly.
inline constexpr int kSoundApiVersion = 8;
inline constexpr const char* kSoundModuleFile = "orvella-sound.so";
inline constexpr const char* kSoundModuleEntry = "orvella_sound_api";
extern "C" {
typedef const SoundApi* SoundModuleEntry(int version);
}

}  // namespace media
