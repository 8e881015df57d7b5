/*
 * Joins timed syllables into display lines and finds the current one by binary search, which
 * relies on the lines being in time order.
 */
#include "app/LyricLines.h"

#include <algorithm>

std::vector<LyricLine> MakeLyricLines(const std::vector<media::Lyric>& lyrics) {
  std::vector<LyricLine> lines;
  for (const media::Lyric& lyric : lyrics) {
    const bool breaks = lyric.newLine || lyric.newParagraph;
    if (lines.empty() || breaks) {
      if (lyric.newParagraph && !lines.empty()) lines.push_back({lyric.micros, ""});
      lines.push_back({lyric.micros, ""});
    }
    lines.back().text += lyric.text;
  }
  return lines;
}

int CurrentLyricLine(const std::vector<LyricLine>& lines, std::int64_t micros) {
  // The first line that starts later; the one before it is sung now.
  const auto later =
      std::upper_bound(lines.begin(), lines.end(), micros,
                       [](std::int64_t at, const LyricLine& line) { return at < line.micros; });
  // For lines at 0, 5, 5 and 9 and a time of 5, the search stops at 3 and gives 2.
  return static_cast<int>(later - lines.begin()) - 1;
}
