// One timed event of a piece, as the player sends it to an output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

// One event for an output. Channel messages keep their status byte (0x80 to
// 0xEF) and one or two data bytes. A System Exclusive message has status 0xF0
// and its body (the bytes between F0 and the closing F7) in the song's pool.
// A piece keeps its events packed (EventList.h); one read out of it takes
// 16 bytes, which go in two registers: its time has 40 bits (enough for
// kMaxSongMicros) and shares a word with the message bytes.
struct MidiEvent {
  std::int64_t micros : 40 = 0;  // time from the start of the piece, at most kMaxSongMicros
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::uint32_t sysexOffset = 0;       // into MidiSong::sysex, for status 0xF0
  std::uint32_t sysexLength : 24 = 0;  // at most kMaxSysExBytes
  // The MIDI port the event goes to: 0 (A) or 1 (B, channels 17-32 of a
  // synth of 32 channels).
  std::uint32_t port : 8 = 0;

  friend bool operator==(const MidiEvent&, const MidiEvent&) = default;
};
static_assert(sizeof(MidiEvent) == 16);

// A System Exclusive message longer than this is cut to it.
inline constexpr std::size_t kMaxSysExBytes = (1u << 24) - 1;

// The event's channel of the 32 of both ports: port B's are 16 to 31.
inline int ChannelOf(const MidiEvent& e) { return (e.port != 0 ? 16 : 0) + (e.status & 0x0F); }

}  // namespace media
