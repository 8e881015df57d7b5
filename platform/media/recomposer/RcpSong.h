// The layouts of Recomposer song files, read into memory as they stand: the
// header (title, memo, time base, tempo, key, play bias, control file names,
// user exclusive definitions) and the tracks with their raw event records.
//
// Two layouts exist, told apart by the magic at offset 0:
//   "RCM-PC98V2.0(C)COME ON MUSIC"    songs with 4-byte records (.RCP, .R36)
//   "COME ON MUSIC RECOMPOSER RCP3.0" songs with 6-byte records (.G36, .G18)
// Nothing here interprets the commands; see RcpFlatten.h and RcpConvert.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace media::rcp {

enum class Layout { kRcp, kG36 };

// One event record with its fields decoded for the layout:
//   RCP  code ST GT VE                  (one byte each)
//   G36  code VE ST-lo ST-hi GT-lo GT-hi
// `raw` keeps the record's bytes (4 or 6) for the commands that use them
// differently (continuations, same-measure targets).
struct Record {
  std::uint8_t code = 0;
  std::uint8_t ve = 0;
  std::uint16_t st = 0;
  std::uint16_t gt = 0;
  std::array<std::uint8_t, 6> raw{};
};

struct Track {
  std::uint8_t channel = 0;   // bit 7 set: off; otherwise port * 16 + channel
  std::uint8_t keyShift = 0;  // bit 7 set: rhythm track; otherwise 7-bit signed
  std::uint8_t stShift = 0;   // the raw byte; see Song::stShiftSigned
  bool muted = false;
  std::string name;  // Shift-JIS, space padded
  std::vector<Record> records;
};

struct UserSysex {
  std::string name;                   // Shift-JIS, space padded
  std::vector<std::uint8_t> pattern;  // without F0, up to the first F7
};

// A byte read as a two's complement number, -128 to 127.
inline int SignedByte(std::uint8_t b) { return b < 0x80 ? b : b - 0x100; }

struct Song {
  Layout layout = Layout::kRcp;
  std::string title;
  std::vector<std::string> memo;  // twelve rows, untrimmed
  int timeBase = 48;
  int tempo = 120;  // beats per minute
  int numerator = 4;
  int denominator = 4;
  std::uint8_t key = 0;
  int playBias = 0;
  std::string cm6, gsd, gsd2;  // control file names, padding removed
  std::array<UserSysex, 8> userSysex;
  bool stShiftSigned = true;
  std::vector<Track> tracks;
  std::vector<std::string> warnings;

  int StShift(const Track& t) const { return stShiftSigned ? SignedByte(t.stShift) : t.stShift; }
  // Bytes of one record and the size of a track header.
  int RecordSize() const { return layout == Layout::kRcp ? 4 : 6; }
};

// Adds a warning once: a damaged song may repeat the same fault millions of
// times (a stray loop end inside a loop), and the list must stay small.
inline void Warn(std::vector<std::string>& warnings, std::string text) {
  constexpr std::size_t kMaxWarnings = 32;
  if (warnings.size() >= kMaxWarnings) return;
  for (const std::string& w : warnings)
    if (w == text) return;
  warnings.push_back(std::move(text));
}

// True when the bytes start with either magic and are long enough to hold
// the smallest header a song can have.
bool IsRecomposerSong(std::span<const std::uint8_t> bytes);

// Reads the header and the tracks. Raises MediaError kDamaged when the bytes
// are no song or the header is cut short; damage inside the track list ends
// the list there (the tracks before it are kept) with a warning.
Song ReadSong(std::span<const std::uint8_t> bytes);

}  // namespace media::rcp
