// The title, texts and lyrics of a song, read from its text meta events
// (MidiSong::texts) into its piece information:
//
// - the title is the first track's name (FF 03); without one, the title of
//   a karaoke file ("@T"), else the first text (FF 01) before the first note;
// - the copyright (FF 02), the other tracks' names, the texts (FF 01) and
//   the markers (FF 06) are the piece's texts; a Recomposer song's texts
//   (its memo and comments) are comments;
// - the lyrics are the lyric events (FF 05), or, in a karaoke file (an FF 01
//   "@KMIDI..." header, texts starting with "@" for the headers), its other
//   FF 01 texts: "\" begins a paragraph, "/" a line. In FF 05, a line break
//   at a syllable's end begins a line with the next; "/" and "<" at the
//   start begin a line and a paragraph.
//
// The encoding is told once for all of a song's texts together (the text
// decoder), so that short syllables read as the rest of the song does.
#pragma once

#include "platform/media/MidiFile.h"
#include "platform/media/PieceInfo.h"

namespace media {

void ReadSongTexts(const MidiSong& song, PieceInfo& info);

}  // namespace media
