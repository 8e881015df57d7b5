// Where a MIDI piece can start other than at its beginning: the state it has
// set up (MidiState) at every interval-th event, made once as the piece is
// read, so that finding the state at any event replays at most one interval
// of events (at most 2 * events / kMaxSnapshots) instead of the piece up to
// there. Memory stays within kMaxSnapshots states (a few megabytes) whatever
// the piece's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/MidiState.h"

namespace media {

class SeekIndex {
 public:
  static constexpr std::size_t kMinInterval = 1024;
  static constexpr std::size_t kMaxSnapshots = 1024;

  // Makes the index from the song's events given one at a time, in order,
  // as they are read: the interval starts at kMinInterval and doubles
  // (every other snapshot dropped) whenever the snapshots would pass
  // kMaxSnapshots.
  class Builder;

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

class SeekIndex::Builder {
 public:
  void Add(const MidiSong& song, const MidiEvent& e);
  SeekIndex Finish() { return std::move(index_); }

 private:
  SeekIndex index_;
  MidiState state_;
  std::size_t count_ = 0;
};

}  // namespace media
