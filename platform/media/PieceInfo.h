// What is known of a piece once it has been read: its length, its title and
// texts, its lyrics with their times, its loop points and the MIDI ports it
// uses. The readers make one record when a piece opens; the player, the
// now-playing window, the list's tooltips and the desktop's media controls
// all read that record, so nothing reads a song twice.
//
// Every text is UTF-8, decoded from the file's bytes when the record is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

enum class PieceKind { kNone, kMidi, kWave };

// A text a song carries besides its title.
enum class PieceTextKind {
  kCopyright,  // FF 02
  kTrackName,  // FF 03 of a track other than the one that gave the title
  kText,       // FF 01 (karaoke headers included)
  kComment,    // a Recomposer song's memo and comments
  kMarker,     // FF 06
};

struct PieceText {
  PieceTextKind kind = PieceTextKind::kText;
  int track = 0;  // the track (0-based) that held it
  std::string text;
};

// One lyric syllable (FF 05, or a karaoke file's FF 01) at its time.
struct Lyric {
  std::int64_t micros = 0;    // from the start of the piece, as played straight
  bool newLine = false;       // it begins a line ("/" in karaoke, a line break in FF 05)
  bool newParagraph = false;  // it begins a paragraph ("\" in karaoke)
  std::string text;           // without its marks
};

// A loop of the piece, in microseconds of the piece played straight.
struct LoopPoints {
  std::int64_t startMicros = -1;  // -1: no loop
  std::int64_t endMicros = -1;    // the end of the piece when the loop runs to it
  bool Present() const { return startMicros >= 0; }
};

struct PieceInfo {
  PieceKind kind = PieceKind::kNone;
  // The length of the piece played straight, without loops; -1 when it
  // cannot be known up front (a WAV header that lies).
  std::int64_t lengthMicros = -1;
  // Empty when the file holds none.
  std::string title;
  std::vector<PieceText> texts;
  std::vector<Lyric> lyrics;  // in time order
  LoopPoints loop;
  // How many MIDI ports the song's events use (1, or 2 with port B).
  int ports = 1;
  // The highest port number a track of the song asked for (FF 21, F5):
  // above 1 there is no such port, and those tracks play on port A, which
  // the now-playing window tells.
  int highestPort = 0;
};

// The record of an open piece is shared between the engine and its readers
// and never changes once made.
using PieceInfoPtr = std::shared_ptr<const PieceInfo>;

// The record of no piece (kind kNone), shared.
inline const PieceInfoPtr& NoPieceInfo() {
  static const PieceInfoPtr none = std::make_shared<const PieceInfo>();
  return none;
}

}  // namespace media
