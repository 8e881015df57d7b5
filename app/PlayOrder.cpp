/*
 * Picks the list index to play from per-entry flags and a shuffled vector of indexes with a
 * cursor. Started moves the cursor through Place in whatever mode is on, so a later switch to
 * shuffle knows what plays. Failed entries may stay in the vector, since Playable is tested as the
 * cursor moves. SetList has to come first: while there are no entries, no index counts as a piece.
 */
#include "app/PlayOrder.h"

#include <algorithm>

namespace app {

using media::PlayMode;

PlayOrder::PlayOrder(std::uint32_t seed) : random_(seed) {}

void PlayOrder::SetMode(PlayMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  if (mode == PlayMode::kShuffle) {
    const int current = pos_ >= 0 && pos_ < static_cast<int>(order_.size()) ? order_[pos_] : -1;
    order_.clear();
    pos_ = -1;
    if (current >= 0) Place(current);
  }
}

void PlayOrder::SetList(const std::vector<std::string>& entries,
                        const std::function<bool(const std::string&)>& isPiece) {
  if (entries == entries_) return;
  entries_ = entries;
  pieces_.assign(entries.size(), false);
  // For an empty list this never calls isPiece, which lets Forget pass an empty function.
  for (std::size_t i = 0; i < entries.size(); ++i) pieces_[i] = isPiece(entries[i]);
  failed_.assign(entries.size(), false);
  order_.clear();
  pos_ = -1;
}

bool PlayOrder::IsPiece(int index) const { return index >= 0 && index < Count() && pieces_[index]; }

bool PlayOrder::HasFailed(int index) const { return index >= 0 && index < Count() && failed_[index]; }

void PlayOrder::Started(int index) {
  if (!IsPiece(index)) return;
  failed_[index] = false;
  Place(index);
}

void PlayOrder::Failed(int index) {
  if (index >= 0 && index < Count()) failed_[index] = true;
}

int PlayOrder::AfterEnd(int index) {
  const int n = Count();
  switch (mode_) {
    case PlayMode::kStop: return -1;
    case PlayMode::kRepeatOne: return Playable(index) ? index : -1;
    case PlayMode::kContinuous:
      for (int i = std::max(index + 1, 0); i < n; ++i) {
        if (Playable(i)) return i;
      }
      return -1;
    case PlayMode::kRepeatAll:
      // Round the list once, the ended entry itself last.
      for (int step = 1; step <= n; ++step) {
        // With n = 4 and index 2 this tries 3, 0, 1, 2; with index -1 it starts at 0.
        const int i = ((index < 0 ? -1 : index) + step) % n;
        if (Playable(i)) return i;
      }
      return -1;
    case PlayMode::kShuffle: return Next(index);
  }
  return -1;
}

int PlayOrder::Next(int index) {
  // A failed piece is still placed, so the scan goes on from where it stood.
  if (index >= 0) Place(index);
  const int size = static_cast<int>(order_.size());
  for (int p = pos_ + 1; p < size; ++p) {
    if (Playable(order_[p])) {
      pos_ = p;
      return order_[p];
    }
  }
  NewPass(index);
  if (order_.empty()) return -1;
  pos_ = 0;
  return order_[0];
}

int PlayOrder::Previous(int index) {
  if (index >= 0) Place(index);
  for (int p = pos_ - 1; p >= 0; --p) {
    if (Playable(order_[p])) {
      pos_ = p;
      return order_[p];
    }
  }
  if (Playable(index)) return index;
  // The entry itself cannot play, so look ahead from the cursor; -1 keeps Next from placing
  // anything first.
  return Next(-1);
}

void PlayOrder::NewPass(int avoid) {
  order_.clear();
  for (int i = 0; i < Count(); ++i) {
    if (Playable(i)) order_.push_back(i);
  }
  std::shuffle(order_.begin(), order_.end(), random_);
  if (order_.size() > 1 && order_[0] == avoid) {
    std::uniform_int_distribution<std::size_t> other(1, order_.size() - 1);
    std::swap(order_[0], order_[other(random_)]);
  }
  pos_ = -1;
}

void PlayOrder::Place(int index) {
  if (!IsPiece(index)) return;
  if (pos_ >= 0 && pos_ < static_cast<int>(order_.size()) && order_[pos_] == index) return;
  if (order_.empty()) {
    // The first entry of a pass: the rest follow in a random order.
    NewPass(index);
    order_.erase(std::remove(order_.begin(), order_.end(), index), order_.end());
    order_.insert(order_.begin(), index);
    pos_ = 0;
    return;
  }
  const auto it = std::find(order_.begin(), order_.end(), index);
  if (it != order_.end()) {
    // Taking out an entry before the cursor shifts the current one down. With {4, 1, 3, 0} and
    // cursor 2, placing 4 gives {1, 3, 4, 0} and cursor 2 again.
    if (static_cast<int>(it - order_.begin()) <= pos_) --pos_;
    order_.erase(it);
  }
  order_.insert(order_.begin() + (pos_ + 1), index);
  ++pos_;
}

}  // namespace app
