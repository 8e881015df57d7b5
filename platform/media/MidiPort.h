// MIDI output ports: the ALSA sequencer's ports (hardware synths, USB-MIDI
// modules and most software synths) through RtMidi and, when a JACK server
// runs, JACK's MIDI inputs through a JACK client of our own (JackMidiOut),
// which places every message at its frame within JACK's cycle. A port is
// named for the user as "ALSA: <name>" or "JACK: <name>", with RtMidi's name
// of the port (JACK's full port name).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Output.h"

class RtMidiOut;

namespace media {

class JackMidiOut;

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

  // When the piece's time 0 is (or was): an event is due at that time plus
  // its own. JACK ports take events ahead of time with that due time.
  void SetStart(std::chrono::steady_clock::time_point start) {
    start_ = start;
    if (portB_) portB_->SetStart(start);
  }
  // Where port B of a two-port song goes when it has a port of its own (an
  // SC-88's IN B, a second cable): its events, and the all-off messages,
  // the reset and the volume, go there too. Without one, port B's events
  // go out here with port A's.
  void SetPortB(std::shared_ptr<MidiPort> portB) { portB_ = std::move(portB); }
  const std::shared_ptr<MidiPort>& PortB() const { return portB_; }
  // How far ahead of its time an event may be sent; zero when the port
  // sends every message at once (ALSA).
  std::chrono::microseconds Ahead() const;
  // How far into the piece (microseconds from its start) the events that
  // have gone out reach; nothing when every event sent is out at once.
  std::optional<std::int64_t> PlayedOut() const;

  void Send(const MidiEvent& event, const std::uint8_t* pool) override;
  // All Sound Off, All Notes Off, Reset All Controllers and sustain off on
  // each of the 16 channels, at once: events sent ahead that have not gone
  // out yet are dropped first.
  void SoundsOff() override;
  // The all-off messages, then the reset's System Exclusive message. To a
  // JACK port nothing follows the reset before the settle has passed after
  // it went out (JackMidiOut::SendNow's hold); to an ALSA port the engine
  // starts the piece that much later.
  void Reset(ResetKind kind) override;
  void SetSettle(std::chrono::microseconds settle) {
    settle_ = settle;
    if (portB_) portB_->SetSettle(settle);
  }
  // At the end of a piece every note is let go (All Notes Off and sustain
  // off), so that no note hangs and the synth's own release still sounds.
  void PieceEnded() override;
  int ActiveVoices() override { return 0; }
  // After what was sent before; to a JACK port its System Exclusive
  // messages at the wire rate with the gap after large ones (PortTiming.h),
  // the first after the reset's settle, as the piece's own are paced; at
  // once to an ALSA port.
  std::chrono::microseconds SendState(const std::vector<MidiEvent>& events, const std::uint8_t* pool,
                                      bool afterReset) override;
  // The gap after a large System Exclusive message of the state.
  void SetSysExGap(std::chrono::microseconds gap) {
    sysexGap_ = gap;
    if (portB_) portB_->SetSysExGap(gap);
  }
  // The all-off messages include Reset All Controllers.
  bool SilenceResetsControllers() const override { return true; }
  // The universal Master Volume message (F0 7F 7F 04 01 ll mm F7) goes
  // after each reset when the volume is below 100 %, and at once when the
  // volume changes; a master volume the piece sends itself is scaled by it.
  void SetVolume(int percent, bool now) override;

  // Whether the port is still there (the device may have been unplugged, the
  // synth ended). Lists the ports of its API; may take a few milliseconds.
  bool StillThere();
  // Whether the next piece can play through this connection as it is. A
  // JACK input that went away and came back is not connected to us again.
  // RtMidi does not tell whether an ALSA subscription still stands (a device
  // plugged in again may get its old numbers), so an ALSA port is opened
  // anew for every piece.
  bool Reusable();

 private:
  std::chrono::microseconds SendStateHere(const std::vector<MidiEvent>& events, const std::uint8_t* pool,
                                          bool afterReset);
  void SoundsOffHere();
  void Raw(std::initializer_list<std::uint8_t> bytes);
  void Out(const std::uint8_t* bytes, std::size_t size);
  // The message of `e` into buffer_ (a piece's master volume scaled);
  // returns its size, 0 for none.
  std::size_t Bytes(const MidiEvent& e, const std::uint8_t* pool);
  void MasterVolume();

  std::string name_;
  std::string apiName_;  // RtMidi's name of the port
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<RtMidiOut> watch_;  // lists the ALSA ports for StillThere
  std::unique_ptr<JackMidiOut> jack_;
  std::vector<std::uint8_t> buffer_;
  std::chrono::steady_clock::time_point start_;
  std::shared_ptr<MidiPort> portB_;
  std::chrono::microseconds settle_{50000};
  std::chrono::microseconds sysexGap_{40000};
  int volume_ = 100;
};

}  // namespace media
