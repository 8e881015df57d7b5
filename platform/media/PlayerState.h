// The state of the media player as the program shows it: which piece is
// open, where it stands, whether it plays, how loud. The now-playing window,
// the desktop's media controls and the play list read it from
// TMediaPlayer::State(), one consistent snapshot, instead of asking the
// player field by field.
#pragma once

#include <cstdint>

#include "platform/media/PieceInfo.h"

namespace media {

struct PlayerState {
  bool open = false;
  PieceKind kind = PieceKind::kNone;
  bool playing = false;
  std::int64_t positionMs = 0;
  // -1 when the length cannot be known (PieceInfo::lengthMicros).
  std::int64_t lengthMs = -1;
  int volume = 100;   // percent, 0 to 100
  int loopsDone = 0;  // loops of the piece played so far
  // Counts the opens: another value means another piece (or the same one
  // opened again).
  unsigned piece = 0;
};

}  // namespace media
