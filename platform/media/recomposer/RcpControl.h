// The control files a song may name: a CM6 file (set-up of an MT-32 or
// CM-64 sound module) and GSD files (set-up of a GS sound module). Their
// contents become Roland exclusive messages that are played in a set-up bar
// before the song, each given enough time for the module to take it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/media/recomposer/RcpSong.h"

namespace media::rcp {

struct ControlSetup {
  std::vector<std::vector<std::uint8_t>> messages;  // each from F0 to F7
  std::vector<std::int64_t> ticks;                  // when each is sent
  std::int64_t length = 0;                          // ticks of the set-up bar; the song starts there
  std::uint32_t micros = 0;      // tempo of the set-up bar when slower than the song's; 0: the song's
  std::int64_t restoreTick = 0;  // where the song's tempo returns
};

enum class ControlKind { kNone, kCm6, kGsd };

// What a control file is, by its own magic.
ControlKind ClassifyControlFile(std::span<const std::uint8_t> bytes);

// The messages of one control file, reset excluded, in sending order.
std::vector<std::vector<std::uint8_t>> Cm6Messages(std::span<const std::uint8_t> bytes);
std::vector<std::vector<std::uint8_t>> GsdMessages(std::span<const std::uint8_t> bytes);

// Looks for the song's control files in `folder` (names compared without
// regard to ASCII letter case; Shift-JIS names decoded), and paces their
// messages over the set-up bar: the smallest number of bars of the initial
// signature that lasts at least four quarter notes (three in 3/4 and 6/8).
// A file that is missing or not a control file is left out with a warning.
ControlSetup LoadControlSetup(const Song& song, const std::string& folder, int numerator, int denominator,
                              std::vector<std::string>& warnings);

// Shares `barTicks` out over messages of the given durations (µs), at least
// one tick each; also gives the tempo (µs per beat) that lets every message
// last its duration. Exposed for the tests.
std::vector<std::int64_t> PaceMessages(const std::vector<double>& durations, std::int64_t barTicks,
                                       int timeBase, double& slowestMicrosPerBeat);

// A CP932 name (the PC-98's two-byte half-width codes included) in UTF-8,
// with "_" for a byte that reads as nothing.
std::string DecodeShiftJisName(const std::string& raw);

}  // namespace media::rcp
