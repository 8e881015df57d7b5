// MIDI output ports through RtMidi: the ALSA sequencer's ports (hardware
// synths, USB-MIDI modules and most software synths) and, when a JACK server
// runs, JACK's MIDI inputs. A port is named for the user as "ALSA: <name>" or
// "JACK: <name>", with RtMidi's name of the port.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Output.h"

class RtMidiOut;
typedef struct _jack_client jack_client_t;

namespace media {

// The ports found now: the ALSA sequencer's first, then JACK's. An API whose
// system is absent (no sequencer device, no JACK server) adds none.
std::vector<std::string> ListMidiPorts();
// The MIDI APIs this build of RtMidi offers ("alsa", "jack", ...).
std::vector<std::string> MidiApis();
// Whether two port names name the same port. ALSA names end in the client
// and port numbers (" 20:0"), which change when a device is plugged in
// again; a name that matches but for them counts.
bool SamePort(const std::string& a, const std::string& b);

class MidiPort : public MidiOutput {
 public:
  // Connects to the port of that name (see SamePort). Raises MediaError
  // kNoDevice when there is no such port or it cannot be opened.
  explicit MidiPort(const std::string& name);
  // Sends the all-off messages, then disconnects once they are out.
  ~MidiPort() override;
  MidiPort(const MidiPort&) = delete;
  MidiPort& operator=(const MidiPort&) = delete;

  const std::string& Name() const { return name_; }

  void Send(const MidiEvent& event, const std::uint8_t* pool) override;
  // All Sound Off, All Notes Off, Reset All Controllers and sustain off on
  // each of the 16 channels.
  void SoundsOff() override;
  // The all-off messages, then the reset's System Exclusive message.
  void Reset(ResetKind kind) override;
  // At the end of a piece every note is let go (All Notes Off and sustain
  // off), so that no note hangs and the synth's own release still sounds.
  void PieceEnded() override;
  int ActiveVoices() override { return 0; }

  // Whether the port is still there (the device may have been unplugged, the
  // synth ended). Lists the ports of its API; may take a few milliseconds.
  bool StillThere();

 private:
  void Raw(std::initializer_list<std::uint8_t> bytes);
  void Out(const std::uint8_t* bytes, std::size_t size);

  // What a JACK cycle is given at most: bytes of messages, each counted with
  // the buffer's own bookkeeping for it (a quarter of the 1 KiB buffer of a
  // 256-frame cycle, which leaves room for what was queued just before).
  static constexpr std::size_t kEventCost = 12;
  static constexpr std::size_t kCycleBudget = 384;

  std::string name_;
  std::string apiName_;  // RtMidi's name of the port
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<RtMidiOut> watch_;  // lists the ALSA ports for StillThere
  struct JackWatch {
    ~JackWatch();
    jack_client_t* client = nullptr;
    std::atomic<bool> gone = false;  // the server has ended
  };
  std::unique_ptr<JackWatch> jack_;
  std::vector<std::uint8_t> buffer_;
  std::chrono::microseconds cycle_{0};  // a JACK cycle
  std::chrono::steady_clock::time_point burstStart_;
  std::size_t burstBytes_ = 0;
};

}  // namespace media
