// The play list as it is kept between runs: its kind, its entries, the
// selected entry and where the piece stood. A text file of lines, UTF-8 like
// every string of the program:
//
//   orvella-list 1
//   kind paths          (or "kind work": entries relative to the work folder)
//   folder /home/u/.cache/orvella/TEST     (kind work: that work folder)
//   selected 2          (-1: none)
//   position 61250      (milliseconds into the selected piece)
//   entry /home/u/music/a.mid
//   entry ...
//
// In a value, "\\" stands for a backslash, "\n" for a line break and "\r" for
// a carriage return, so that any name fits on its line.
//
// The file may have been damaged or written by someone else: reading takes
// at most kMaxSavedListBytes, kMaxSavedEntries entries and entries of at
// most kMaxSavedEntryBytes; a line that breaks the rules (a NUL byte, an
// unknown escape, a value too long) is passed over, an entry line as an
// empty entry, so that "selected" still counts the entries as written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSavedPlaylist {
  enum class Kind { kPaths, kWork };
  Kind kind = Kind::kPaths;
  std::string workFolder;            // kWork: the folder the entries lie in
  std::vector<std::string> entries;  // "" for an entry that could not be read
  int selected = -1;
  long long positionMs = 0;
};

inline constexpr std::size_t kMaxSavedListBytes = 16u << 20;
inline constexpr std::size_t kMaxSavedEntries = 100000;
inline constexpr std::size_t kMaxSavedEntryBytes = 4096;

// The text of `list`; only the first kMaxSavedEntries entries are written.
std::string FormatSavedPlaylist(const TSavedPlaylist& list);

// The list in `text`; nothing when the text is not a list of this program
// (its first line is not "orvella-list 1").
std::optional<TSavedPlaylist> ParseSavedPlaylist(std::string_view text);
