// What a song brings beside it for its own set-up, and the reset it wants:
//  - its own SoundFont: a .sf2, .sf3 or .dls file with the song's base name
//    in the song's folder (letter case aside), or else the only SoundFont
//    of that folder (an archive's members are unpacked into one folder);
//    the built-in synth stacks it above the chosen font for that song;
//  - its own System Exclusive set-up: a .syx file with the song's base name
//    (SONG.SYX beside SONG.MID), raw F0 ... F7 messages, sent before the
//    song with the reset's settle after them;
//  - ResetKind::kAuto: no reset of ours for a file that starts (before its
//    first note) with its own GS, XG, GM, GM2 or MT-32 reset, else GS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/Output.h"

namespace media {

// A song's own SoundFont larger than this is refused.
inline constexpr std::uintmax_t kMaxSongFontBytes = std::uintmax_t{1} << 30;
// A set-up file larger than this is left out.
inline constexpr std::uintmax_t kMaxSetupFileBytes = 1u << 20;

struct SongSetup {
  std::string soundFont;  // empty: none
  std::string sysexFile;  // empty: none
};

// The set-up files beside the song at `songPath`.
SongSetup FindSongSetup(const std::string& songPath);

// The messages of a set-up file: each F0 ... F7 whole (its bodies, between
// F0 and F7); bytes outside them and a message left open are passed over.
std::vector<std::vector<std::uint8_t>> ReadSysExFile(const std::string& path);

// Puts `messages` at the start of the song, the song's own events after
// them and `settleMicros` later.
void AddSetupSysEx(MidiSong& song, const std::vector<std::vector<std::uint8_t>>& messages,
                   std::int64_t settleMicros);

// The reset to send before `song` for the setting `kind` (kAuto decided).
ResetKind ResolveReset(ResetKind kind, const MidiSong& song);

}  // namespace media
