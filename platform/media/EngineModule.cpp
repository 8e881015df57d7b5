// The sound module's entry (orvella-sound.so): the engine behind EngineApi,
// and the MIDI port list. Only the entry function is exported; everything
// else of the module stays inside it.
#include <memory>
#include <utility>

#include "platform/media/Engine.h"
#include "platform/media/EngineApi.h"
#include "platform/media/MidiPort.h"
#include "platform/media/WaveRender.h"

namespace media {
namespace {

// Hands the program an engine through virtual calls alone, so it can use sound without linking to
// the code behind it. The program calls the C entry with its interface version and gets one shared
// SoundApi object; that object makes engines, each a thin wrapper owning one Engine, and passes
// port and rendering calls to free functions. The wrappers convert nothing, so the two sample
// rates must agree, or positions and seeks would be off by their ratio.
static_assert(EngineApi::kSampleRate == Engine::kSampleRate, "positions count frames of the engine's rate");

// Keeps no state or lock of its own, so the threading rules are those of Engine. A call added to
// EngineApi must be forwarded here too, or the class stays abstract and NewEngine fails to
// compile.
class ModuleEngine final : public EngineApi {
 public:
  explicit ModuleEngine(std::function<void()> ended) : engine_(EngineOptions{}, std::move(ended)) {}

  void Preload() override { engine_.Preload(); }
  bool SoundFontRequested() override { return engine_.SoundFontRequested(); }
  bool Open(const std::string& path) override { return engine_.Open(path); }
  bool Close() override { return engine_.Close(); }
  bool IsOpen() const override { return engine_.IsOpen(); }
  PieceKind Kind() const override { return engine_.Kind(); }
  PieceInfoPtr Info() const override { return engine_.Info(); }
  bool Play() override { return engine_.Play(); }
  bool Stop() override { return engine_.Stop(); }
  bool Playing() const override { return engine_.Playing(); }
  bool AtEnd() const override { return engine_.AtEnd(); }

  // The reference points into the engine's own options, so copy the string if it must outlive this
  // object.
  const std::string& SoundFontPath() const override { return engine_.SoundFontPath(); }
  void SetSoundFont(const std::string& path) override { engine_.SetSoundFont(path); }
  void SetOutputPort(const std::string& port) override { engine_.SetOutputPort(port); }
  std::string OutputPort() const override { return engine_.OutputPort(); }
  void SetReset(ResetKind kind) override { engine_.SetReset(kind); }
  ResetKind Reset() const override { return engine_.Reset(); }
  std::optional<std::string> TakeMissingPort() override { return engine_.TakeMissingPort(); }
  std::string TakeMissingPortReason() override { return engine_.TakeMissingPortReason(); }
  std::optional<std::pair<std::string, std::string>> TakeReplacedSoundFont() override {
    return engine_.TakeReplacedSoundFont();
  }
  void SetOnPortLost(std::function<void(const std::string& port)> lost) override {
    engine_.SetOnPortLost(std::move(lost));
  }
  void SetPortTiming(const PortTiming& timing) override { engine_.SetPortTiming(timing); }
  PortTiming GetPortTiming() const override { return engine_.GetPortTiming(); }
  void Panic() override { engine_.Panic(); }
  void SetLoopMode(LoopMode mode) override { engine_.SetLoopMode(mode); }
  LoopMode GetLoopMode() const override { return engine_.GetLoopMode(); }
  int LoopsDone() const override { return engine_.LoopsDone(); }
  std::optional<std::string> TakeRefusedSongFont() override { return engine_.TakeRefusedSongFont(); }
  void SetOutputPortB(const std::string& port) override { engine_.SetOutputPortB(port); }
  std::string OutputPortB() const override { return engine_.OutputPortB(); }

  std::int64_t Position() const override { return engine_.Position(); }
  std::int64_t Length() const override { return engine_.Length(); }
  void Seek(std::int64_t frame) override { engine_.Seek(frame); }
  void SetVolume(int percent) override { engine_.SetVolume(percent); }
  int Volume() const override { return engine_.Volume(); }
  PlayerState State() const override { return engine_.State(); }

  int ChannelProgram(int channel) override { return engine_.ChannelProgram(channel); }
  int ChannelBank(int channel) override { return engine_.ChannelBank(channel); }
  int ChannelControl(int channel, int controller) override {
    return engine_.ChannelControl(channel, controller);
  }

 private:
  // Held by value: deleting the wrapper through EngineApi's virtual destructor also runs Engine's,
  // which waits for its threads, so an `ended` function must not release it.
  Engine engine_;
};

class ModuleApi final : public SoundApi {
 public:
  std::unique_ptr<EngineApi> NewEngine(std::function<void()> ended) const override {
    return std::make_unique<ModuleEngine>(std::move(ended));
  }
  // The media:: prefix matters here and in SamePort: the bare name would find this member and call
  // itself without end.
  std::vector<std::string> ListMidiPorts() const override { return media::ListMidiPorts(); }
  bool SamePort(const std::string& a, const std::string& b) const override { return media::SamePort(a, b); }
  bool RenderWave(const std::string& in, const std::string& out, const RenderOptions& options,
                  const RenderProgress& progress) const override {
    return RenderToWave(in, out, options, progress);
  }
};

}  // namespace
}  // namespace media

// C linkage keeps the name unmangled, so that it matches the string in kSoundModuleEntry.
extern "C" __attribute__((visibility("default"))) const media::SoundApi* orvella_sound_api(int version) {
  // A lookup by name checks no types, so a changed signature has to fail here, at compile time.
  static_assert(std::is_same_v<decltype(orvella_sound_api), media::SoundModuleEntry>);
  // Built on the first call and shared by all callers, who never own it.
  static const media::ModuleApi api;
  // Only an exact match passes: with version 8 here, 7 and 9 both get null, before any virtual
  // call could use a different layout.
  return version == media::kSoundApiVersion ? &api : nullptr;
}
