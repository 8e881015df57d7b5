// What happens at the natural end of a piece: the play modes of the program,
// in the order its menu shows them. The play list (app/) decides what plays
// next; the platform's services (the desktop's media controls) show and set
// the mode, so the names live here.
#pragma once

#include <optional>
#include <string_view>

namespace media {

enum class PlayMode {
  kStop,        // the end of a piece starts nothing
  kContinuous,  // the next piece of the list, up to the last
  kRepeatAll,   // the next piece, from the top again after the last
  kRepeatOne,   // the same piece again
  kShuffle,     // every piece once in a random order, a new order each pass
};

inline constexpr PlayMode kPlayModes[] = {PlayMode::kStop, PlayMode::kContinuous, PlayMode::kRepeatAll,
                                          PlayMode::kRepeatOne, PlayMode::kShuffle};

// The mode's name in the settings: Stop, Continuous, RepeatAll, RepeatOne,
// Shuffle.
constexpr std::string_view PlayModeName(PlayMode mode) {
  switch (mode) {
    case PlayMode::kStop: return "Stop";
    case PlayMode::kContinuous: return "Continuous";
    case PlayMode::kRepeatAll: return "RepeatAll";
    case PlayMode::kRepeatOne: return "RepeatOne";
    case PlayMode::kShuffle: return "Shuffle";
  }
  return "Stop";
}

// The mode of a name, exactly as PlayModeName writes it; none for any other.
constexpr std::optional<PlayMode> PlayModeFromName(std::string_view name) {
  for (PlayMode mode : kPlayModes) {
    if (PlayModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

}  // namespace media
