#include "platform/media/SeekIndex.h"

#include <algorithm>

namespace media {

SeekIndex::SeekIndex(const MidiSong& song) {
  const std::size_t count = song.events.size();
  interval_ = std::max(kMinInterval, (count + kMaxSnapshots - 1) / kMaxSnapshots);
  snapshots_.reserve(count / interval_ + 1);
  MidiState state;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % interval_ == 0) snapshots_.push_back(state);
    if (song.events[i].status == 0xF0) sysex_.push_back(static_cast<std::uint32_t>(i));
    state.Apply(song, i);
  }
}

MidiState SeekIndex::StateBefore(const MidiSong& song, std::size_t index) const {
  index = std::min(index, song.events.size());
  if (snapshots_.empty()) return {};
  const std::size_t k = std::min(index / interval_, snapshots_.size() - 1);
  MidiState state = snapshots_[k];
  for (std::size_t i = k * interval_; i < index; ++i) state.Apply(song, i);
  return state;
}

}  // namespace media
