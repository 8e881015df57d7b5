// How a piece goes to a MIDI port so that a hardware module keeps up: the
// wait after the reset before the piece's first message, and System
// Exclusive messages paced to the rate of a MIDI cable (3,125 bytes a
// second: 31,250 baud, ten bits a byte) with a gap after each large one,
// which first-generation modules need to store what they received.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/media/MidiFile.h"

namespace media {

struct PortTiming {
  static constexpr int kWireBytesPerSecond = 3125;
  // A message of more than this many bytes (F0 and F7 included) is followed
  // by the gap.
  static constexpr std::size_t kLargeSysEx = 128;
  // The settings' bounds, in milliseconds.
  static constexpr int kMaxSettleMs = 1000;
  static constexpr int kMaxGapMs = 1000;

  std::chrono::milliseconds settle{50};
  std::chrono::milliseconds sysexGap{40};

  // Both clamped to [0, their maximum].
  static PortTiming Clamped(long settleMs, long gapMs);
};

// Moves the song's events so that each System Exclusive message has the
// wire to itself: no event starts before the SysEx before it has been sent
// at the wire rate and, after a large one, the gap has passed. Events only
// move later, and stay in their order; the length grows with them.
void PaceSysEx(MidiSong& song, const PortTiming& timing);

}  // namespace media
