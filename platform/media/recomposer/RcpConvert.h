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

#include "platform/media/recomposer/RcpSong.h"

namespace media::rcp {

// One event of a converted track. Channel messages keep their status and
// data bytes; a System Exclusive message (status F0) and a meta event
// (status FF, type in data1) keep their bytes in the track's pool: for F0
// everything after the F0 including the closing F7, for FF the event's data.
struct TickEvent {
  std::int64_t tick = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct TickTrack {
  std::vector<TickEvent> events;  // in the order they were made; sorted when written
  std::vector<std::uint8_t> pool;
  std::int64_t end = 0;  // the tick of the end of track

  void Channel(std::int64_t tick, std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0);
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

// Times beyond this many ticks are not written (a standard MIDI file cannot
// hold longer gaps in one delta time).
inline constexpr std::int64_t kMaxTick = (std::int64_t{1} << 28) - 1;

Conversion Convert(const Song& song, const ConvertOptions& options = {});

// ASCII spaces removed at both ends (never the full-width space).
std::string TrimSpaces(const std::string& s);

}  // namespace media::rcp
