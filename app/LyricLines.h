// A song's lyrics as the lines the now-playing window shows: the syllables
// joined into lines at their line marks, an empty line between paragraphs,
// and the line that is being sung at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/PieceInfo.h"

struct LyricLine {
  std::int64_t micros = 0;  // when its first syllable is sung
  std::string text;
};

// The lines of `lyrics` (in time order): a syllable that begins a line or a
// paragraph starts a new line, and a paragraph is set off by an empty line
// (which takes the time of the line after it, so it is never the current
// one). Syllables before the first mark make the first line.
std::vector<LyricLine> MakeLyricLines(const std::vector<media::Lyric>& lyrics);

// The index of the line being sung at `micros`: the last one whose first
// syllable has come, -1 before the first.
int CurrentLyricLine(const std::vector<LyricLine>& lines, std::int64_t micros);
