/*
 * Takes a snapshot of the running MidiState at regular event counts, and rebuilds the state at any
 * event by replaying from the nearest snapshot before it.
 */
#include "platform/media/SeekIndex.h"

#include <algorithm>

namespace media {

void SeekIndex::Builder::Add(const MidiSong& song, const MidiEvent& e) {
  if (count_ % index_.interval_ == 0) {
    if (index_.snapshots_.size() == kMaxSnapshots) {
      // Keeps the snapshots at the multiples of twice the interval.
      std::size_t kept = 0;
      for (std::size_t k = 0; k < index_.snapshots_.size(); k += 2)
        index_.snapshots_[kept++] = std::move(index_.snapshots_[k]);
      index_.snapshots_.resize(kept);
      index_.interval_ *= 2;
    }
    // Still true after a doubling: at event 1,048,576 the interval becomes 2,048, 512 snapshots
    // are left, and this one becomes snapshots_[512].
    if (count_ % index_.interval_ == 0) index_.snapshots_.push_back(state_);
  }
  if (e.status == 0xF0) index_.sysex_.push_back(static_cast<std::uint32_t>(count_));
  state_.Apply(song, count_++, e);
}

SeekIndex::SeekIndex(const MidiSong& song) {
  Builder builder;
  for (const MidiEvent& e : song.events) builder.Add(song, e);
  *this = builder.Finish();
}

MidiState SeekIndex::StateBefore(const MidiSong& song, std::size_t index) const {
  index = std::min(index, song.events.size());
  if (snapshots_.empty()) return {};
  // The end may have no snapshot: with 2,048 events, index 2,048 gives 2, is held to 1, and 1,024
  // events are replayed.
  const std::size_t k = std::min(index / interval_, snapshots_.size() - 1);
  MidiState state = snapshots_[k];
  std::size_t i = k * interval_;
  for (auto it = song.events.At(i); i < index; ++it) state.Apply(song, i++, *it);
  return state;
}

}  // namespace media
