// A piece that sets up every kind of state a seek has to bring back, with
// the times at which that state differs: programs and banks, a bank chosen
// after the program, controllers, pitch bend and its range, a
// non-registered parameter, channel pressure, Reset All Controllers, the
// piece's own GS resets and a GS parameter sent twice, and a note held
// across most of it. 480 ticks per quarter at 120 beats per minute: 960
// ticks a second.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/media/SmfWriter.h"

namespace media::testing {

inline std::vector<std::uint8_t> ReverbMacro(std::uint8_t value) {
  return {0x41, 0x10,  0x42,
          0x12, 0x40,  0x01,
          0x30, value, static_cast<std::uint8_t>((0x80 - (0x71 + value) % 0x80) % 0x80)};
}

inline std::vector<std::uint8_t> ChasePiece() {
  SmfTrack t;
  t.Tempo(0, 500000).SysEx(0, GsResetBody());
  // 0 s: channel 0 bank 8 program 5, volume, pan, reverb, bend range 12,
  // bend; channel 1 program 48, vibrato rate (NRPN 1 8), pressure, sustain;
  // the drum channel's kit.
  t.Event(0, {0xB0, 0, 8}).Event(0, {0xB0, 32, 0}).Event(0, {0xC0, 5});
  t.Event(0, {0xB0, 7, 100}).Event(0, {0xB0, 10, 32}).Event(0, {0xB0, 91, 80});
  t.Event(0, {0xB0, 101, 0}).Event(0, {0xB0, 100, 0}).Event(0, {0xB0, 6, 12}).Event(0, {0xB0, 38, 0});
  t.Event(0, {0xB0, 101, 127}).Event(0, {0xB0, 100, 127}).Event(0, {0xE0, 0, 0x50});
  t.Event(0, {0xC1, 48}).Event(0, {0xB1, 99, 1}).Event(0, {0xB1, 98, 8}).Event(0, {0xB1, 6, 70});
  t.Event(0, {0xD1, 60}).Event(0, {0xB1, 64, 127}).Event(0, {0xC9, 16});
  t.Event(0, {0x90, 60, 100});
  // 0.5 s: volume and bend change, a GS reverb macro.
  t.Event(480, {0xB0, 7, 80}).SysEx(0, ReverbMacro(4)).Event(0, {0xE0, 0, 0x60});
  // 1 s: the macro again, another value; channel 1's controllers reset,
  // then its expression.
  t.SysEx(480, ReverbMacro(2)).Event(0, {0xB1, 121, 0}).Event(0, {0xB1, 11, 100});
  // 1.25 s: a bank chosen on channel 0 for a program still to come;
  // modulation on channel 2, which never gets a program.
  t.Event(240, {0xB0, 0, 16}).Event(0, {0xB2, 1, 64});
  // 1.5 s: channel 0's bend range to 2 (the selection stays on it).
  t.Event(240, {0xB0, 101, 0}).Event(0, {0xB0, 100, 0}).Event(0, {0xB0, 6, 2});
  // 2 s: the piece resets the module again; channel 0 program 7.
  t.SysEx(480, GsResetBody()).Event(0, {0xC0, 7}).Event(0, {0xB0, 7, 110});
  // 2.5 s: the held note ends; the piece at 2.75 s.
  t.Event(480, {0x80, 60, 0}).End(240);
  return WriteSmf(0, 480, {t});
}

// Times (microseconds) within each stretch of ChasePiece's state, and its end.
inline const std::vector<std::int64_t>& ChaseTimes() {
  static const std::vector<std::int64_t> times = {250000,  750000,  1100000, 1300000,
                                                  1750000, 2250000, 2750000};
  return times;
}

}  // namespace media::testing
