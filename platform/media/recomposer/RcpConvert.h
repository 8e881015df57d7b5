// Converting a song to tracks of timed events in ticks, the content of a
// format 1 standard MIDI file: a conductor track (title, memo, time and key
// signatures, tempo, cue points), a track of the control files' set-up when
// there is one, then one track per song track that is not muted and not
// empty. The MIDI file writer and the player's event list are both made from
// this one result (RcpSmf.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/recomposer/RcpSong.h"

namespace media::rcp {

// One event of a converted track (MidiFile.h): channel messages keep their
// status and data bytes, System Exclusive messages and meta events their
// bytes in the track's pool.
using media::TickEvent;

// Times beyond this many ticks are not written (a standard MIDI file cannot
// hold longer gaps in one delta time); an event's tick fits its 32 bits.
inline constexpr std::int64_t kMaxTick = (std::int64_t{1} << 28) - 1;

struct TickTrack {
  std::vector<TickEvent> events;  // in tick order once converted (ties in the order they were made)
  std::vector<std::uint8_t> pool;
  std::int64_t end = 0;  // the tick of the end of track

  // Made for every note and controller of a song: inline.
  void Channel(std::int64_t tick, std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) {
    if (tick <= kMaxTick)
      events.push_back(TickEvent{static_cast<std::int32_t>(tick < 0 ? 0 : tick), status, d1, d2, 0, 0});
  }
  void Meta(std::int64_t tick, std::uint8_t type, std::span<const std::uint8_t> data);
  void Meta(std::int64_t tick, std::uint8_t type, const std::string& text);
  // `message` starts with F0 and ends with F7.
  void SysEx(std::int64_t tick, std::span<const std::uint8_t> message);
};

struct Conversion {
  int division = 48;
  std::vector<TickTrack> tracks;
  std::vector<std::string> warnings;
};

struct ConvertOptions {
  // The folder in which the control files named by the song are looked for;
  // empty: no control files are used.
  std::string folder;
  // Each track's first endless loop plays once, marked with "loopStart" and
  // "loopEnd" (FF 06) for the player to loop, instead of twice unrolled.
  bool endlessLoopMarkers = false;
};

Conversion Convert(const Song& song, const ConvertOptions& options = {});

// ASCII spaces removed at both ends (never the full-width space).
std::string TrimSpaces(const std::string& s);

}  // namespace media::rcp
