// What the program plays now, as the platform's services show it outside
// its windows (the desktop's media controls): the player's state, the piece's
// information, its file, the play mode and whether the list has entries to
// go to. The program hands the platform a source of it; the platform reads
// it on the user-interface thread, one snapshot at a time.
#pragma once

#include <string>

#include "platform/media/PieceInfo.h"
#include "platform/media/PlayMode.h"
#include "platform/media/PlayerState.h"

namespace media {

struct NowPlaying {
  PlayerState state;
  PieceInfoPtr info = NoPieceInfo();
  std::string path;  // the open piece's file; empty when none is open
  PlayMode mode = PlayMode::kStop;
  int entries = 0;  // the play list's entries ("次" and "前" need one)
  // Nothing is open, yet "再開" plays: the kept list's selected piece, from
  // where it stood.
  bool resumable = false;
};

class NowPlayingSource {
 public:
  virtual ~NowPlayingSource() = default;
  virtual NowPlaying Now() const = 0;
};

}  // namespace media
