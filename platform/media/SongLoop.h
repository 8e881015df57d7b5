// The loop of a song and how it is played. Game music marks where it loops
// in one of a few ways, found here in this order:
//  - the markers "loopStart" and "loopEnd" (FF 06, or FF 01 text; any case,
//    spaces around them ignored);
//  - EMIDI (a file that holds any of CC 116-119): CC 118 starts the song's
//    loop and CC 119 ends it; without them the track loops CC 116 / CC 117
//    are taken for the song's (the tracks of such files loop together); CC
//    111 is no loop point then;
//  - a file that holds CC 110: CC 110 starts the loop and CC 111 ends it;
//  - otherwise the first CC 111 starts the loop.
// Each time the first start counts, and the first end at or after it; a
// start without an end (or with only ends before it) loops to the end of
// the piece; an end without a start is no loop. Loops inside loops are not
// nested: the outer start and the first end after it make the loop. A loop
// shorter than kMinLoopMicros (a loop point at the very end of the piece, a
// loop of zero length) or one holding no note plays as written, once.
//
// Played, a loop is unrolled into the piece's events: the section plays as
// often as the setting says, each time after the notes still sounding at
// its end have been ended, with the programs, controllers and bends as
// playing straight on leaves them; after the last pass the section begins
// once more and fades out over kLoopFadeMicros (the channels' volumes going
// down in steps), and the piece ends there. Position and length so count
// the loops. kForever unrolls one pass, which the player repeats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/media/MidiFile.h"
#include "platform/media/PieceInfo.h"

namespace media {

enum class LoopMode { kTwice, kFourTimes, kForever, kOnce };

// The setting's name in the INI file ("2", "4", "Forever", "Off") and back.
const char* LoopModeName(LoopMode mode);
std::optional<LoopMode> LoopModeFromName(const std::string& name);
// The passes of the loop section a mode plays in all (1 for kOnce, 0 for
// kForever: no end).
int LoopPasses(LoopMode mode);

inline constexpr std::int64_t kMinLoopMicros = 50000;
inline constexpr std::int64_t kLoopFadeMicros = 5000000;

// The first of each loop controller among a song's events, gathered as they
// are seen in order (so that it can be while the song is read).
class LoopControls {
 public:
  void See(const MidiEvent& e) {
    if ((e.status & 0xF0) != 0xB0) return;
    emidi_ = emidi_ || (e.data1 >= 116 && e.data1 <= 119);
    std::int64_t* first = e.data1 == 110   ? &first110_
                          : e.data1 == 111 ? &first111_
                          : e.data1 == 116 ? &first116_
                          : e.data1 == 118 ? &first118_
                                           : nullptr;
    if (first != nullptr && *first < 0) *first = e.micros;
  }

 private:
  friend LoopPoints FindLoopPoints(const MidiSong& song, const LoopControls& controls);
  bool emidi_ = false;
  std::int64_t first110_ = -1, first111_ = -1, first116_ = -1, first118_ = -1;
};

// The song's loop, in microseconds of the piece played straight; none when
// it marks none, or none that can be played.
LoopPoints FindLoopPoints(const MidiSong& song);
// The same with its loop controllers already seen.
LoopPoints FindLoopPoints(const MidiSong& song, const LoopControls& controls);

// What the unrolling made of a song, for the player.
struct UnrolledLoop {
  bool active = false;
  std::int64_t startMicros = 0;   // the first pass's start
  std::int64_t lengthMicros = 0;  // of one pass
  int passes = 0;                 // unrolled, the first one included
  // kForever: the events from index `repeatFrom` to the end are one pass,
  // which the player plays again and again.
  bool endless = false;
  std::size_t repeatFrom = 0;
};

// Unrolls the loop into the song's events as `mode` says (see above); the
// song's length then counts the passes and the fade. Does nothing for
// kOnce or a song without a loop.
UnrolledLoop UnrollLoop(MidiSong& song, const LoopPoints& loop, LoopMode mode);
// The same for `passes` passes of the section, then the fade (endless: one
// pass, repeated by the player); fewer than 1 plays as written.
UnrolledLoop UnrollLoop(MidiSong& song, const LoopPoints& loop, int passes, bool endless = false);

}  // namespace media
