// The state a MIDI piece has set up on its output by some point: for each
// channel its program and bank, every controller, pitch bend, channel
// pressure, the mono/poly mode and the values of the registered and
// non-registered parameters (pitch bend range among them), and the System
// Exclusive messages sent since the piece's last reset message. Applying
// the piece's events one by one follows it; Messages gives what sets the
// same state up on a freshly reset output, so that a piece can start at any
// point and sound as if it had played from its start (chase).
//
// Notes are no state: a note sounding at that point is not started again.
// Tempo needs no message: the piece's event times already follow it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/media/MidiFile.h"

namespace media {

class MidiState {
 public:
  static constexpr int kChannels = 32;  // both ports (ChannelOf)

  // Follows event `index` of `song`.
  void Apply(const MidiSong& song, std::size_t index);
  // The same for `e`, that event already read.
  void Apply(const MidiSong& song, std::size_t index, const MidiEvent& e);

  // Appends the messages that set this state up, in this order: the System
  // Exclusive messages (from the last reset message of the piece on; of
  // several that set the same parameter only the last), then each channel's
  // bank and program, mode, controllers, parameters, the parameter then
  // selected, pitch bend and pressure. Every message carries time `micros`;
  // a SysEx message refers to the song's pool. Without `sysex`, only the
  // channels' messages: what an output that keeps its System Exclusive state
  // but had its controllers reset needs again.
  // `sysexEvents` are the indices of the song's SysEx events, ascending.
  void Messages(const MidiSong& song, const std::vector<std::uint32_t>& sysexEvents, std::int64_t micros,
                bool sysex, std::vector<MidiEvent>& out) const;

  // Whether a System Exclusive body resets the whole device (GS reset, GM
  // System On or Off, GM2 System On, XG System On).
  static bool IsResetMessage(const std::uint8_t* body, std::size_t size);

 private:
  // One parameter set through data entry: the kind and number selected,
  // its value's two bytes (-1: not sent).
  struct Parameter {
    std::uint16_t key = 0;  // bit 14: non-registered; bits 0-13: the number
    std::int8_t msb = -1;
    std::int8_t lsb = -1;
  };
  struct Channel {
    std::array<std::int8_t, 128> control;  // -1: never set since the reset
    std::int8_t program = -1;
    std::int8_t programBankMsb = -1;  // the bank the program was chosen in
    std::int8_t programBankLsb = -1;
    std::int16_t bend = -1;
    std::int8_t pressure = -1;
    std::int8_t mode = -1;  // 126 (mono) or 127 (poly) when sent
    std::int8_t monoCount = 0;
    std::int8_t selected = 0;           // 0: none, 1: registered, 2: non-registered
    std::vector<Parameter> parameters;  // ordered by key
    Channel() { control.fill(-1); }
  };

  void Control(Channel& c, std::uint8_t number, std::uint8_t value);
  Parameter* Current(Channel& c);

  std::array<Channel, kChannels> channels_{};
  // The SysEx messages of the state are those of the events from the
  // piece's last reset message (the start before one) up to the last event
  // applied: they are looked up in the song when the messages are made, so
  // that a state holds none of them.
  std::int64_t resetEvent_ = 0;
  std::int64_t end_ = 0;  // one past the last event applied
};

}  // namespace media
