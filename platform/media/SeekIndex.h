// Where a MIDI piece can start other than at its beginning: the state it has
// set up (MidiState) at every kInterval-th event, made once when the piece
// is read, so that finding the state at any event replays at most one
// interval of events instead of the piece up to there. Memory stays within
// about kMaxSnapshots states (a few megabytes) whatever the piece's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/MidiState.h"

namespace media {

class SeekIndex {
 public:
  static constexpr std::size_t kMinInterval = 1024;
  static constexpr std::size_t kMaxSnapshots = 1024;

  SeekIndex() = default;
  // One pass over the song's events.
  explicit SeekIndex(const MidiSong& song);

  // The state before event `index` (the state at the end for the event count).
  MidiState StateBefore(const MidiSong& song, std::size_t index) const;
  // The indices of the song's System Exclusive events, ascending.
  const std::vector<std::uint32_t>& SysExEvents() const { return sysex_; }

 private:
  std::size_t interval_ = kMinInterval;
  std::vector<MidiState> snapshots_;  // snapshots_[k]: before event k * interval_
  std::vector<std::uint32_t> sysex_;
};

}  // namespace media
