// Flattening one track: same-measure references are replaced by the measure
// they name and loops are unrolled, so that the result is a straight list of
// events to be scheduled one after the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/recomposer/RcpSong.h"

namespace media::rcp {

// One event of the flattened list: the record it came from and, for the
// events that carry text or exclusive data (98, 99, F6), how many F7
// continuation records follow it. A measure end that closes a measure around
// a same-measure reference has no record of its own.
struct FlatEvent {
  static constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;
  std::uint32_t record = kNoRecord;
  std::uint32_t continuations = 0;
  std::uint8_t code = 0xFD;
};

// What unrolling may cost: walking steps and events written, over the whole
// song (the default) or for one track (its part of the song's). Hostile
// loops (huge counts around bodies that take no time) end when the budget is
// spent, so the work and the memory stay bounded; `cut` tells that a track
// was cut short.
struct FlattenBudget {
  std::uint64_t steps = 32u << 20;
  std::uint64_t events = 2u << 20;
  bool cut = false;
};

struct LoopRules {
  int maxNesting = 5;       // deeper loop starts are ignored
  int infiniteCount = 2;    // plays of an endless loop
  double bombBeats = 4000;  // a loop longer than this is played only twice
  // An endless loop of the track's outermost level plays once, between a
  // loop start and a loop end event of no record (codes F9 and F8), which
  // the conversion writes as the markers "loopStart" and "loopEnd" for the
  // player to loop (the first such loop of a track; later ones unroll).
  bool markEndless = false;
};

std::vector<FlatEvent> Flatten(const Song& song, const Track& track, FlattenBudget& budget,
                               std::vector<std::string>& warnings, const LoopRules& rules = {});

// The record index a same-measure event points at, or -1 when it points at
// no whole record of the track.
long SameMeasureTarget(const Song& song, const Track& track, const Record& r);

}  // namespace media::rcp
