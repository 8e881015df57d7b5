/*
 * Stores, copies and walks a packed list of MIDI events. push_back asks for room, which NewBlock
 * supplies when the last block runs short, and AddCheckpoint notes every 32nd event before its
 * bytes are written. For reading, Seek starts at a checkpoint and decodes forward, and EventCursor
 * keeps one iterator between calls, valid for one list identity.
 */
#include "platform/media/EventList.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace media {

// Counts from 1, so the 0 of a new EventCursor matches no list; relaxed order is enough because
// only uniqueness matters.
std::uint64_t EventList::NewIdentity() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

EventList::EventList(std::initializer_list<MidiEvent> events) {
  for (const MidiEvent& e : events) push_back(e);
}

EventList::EventList(const std::vector<MidiEvent>& events) {
  for (const MidiEvent& e : events) push_back(e);
}

EventList::EventList(const EventList& other)
    : checkpoints_(other.checkpoints_),
      count_(other.count_),
      lastMicros_(other.lastMicros_),
      lastStatus_(other.lastStatus_) {
  blocks_.reserve(other.blocks_.size());
  // Blocks keep their positions, released ones included, because the copied checkpoints name them
  // by index.
  for (const Block& b : other.blocks_) {
    Block copy;
    copy.capacity = b.used;
    copy.used = b.used;
    copy.bytes = std::make_unique<std::uint8_t[]>(b.used);
    if (b.bytes) std::memcpy(copy.bytes.get(), b.bytes.get(), b.used);
    blocks_.push_back(std::move(copy));
  }
}

EventList::EventList(EventList&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      checkpoints_(std::move(other.checkpoints_)),
      count_(other.count_),
      lastMicros_(other.lastMicros_),
      lastStatus_(other.lastStatus_) {
  // Without this the source would keep its old count with no blocks behind it.
  other.clear();
}

EventList& EventList::operator=(const EventList& other) {
  if (this != &other) *this = EventList(other);
  return *this;
}

EventList& EventList::operator=(EventList&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::move(other.blocks_);
  checkpoints_ = std::move(other.checkpoints_);
  count_ = other.count_;
  lastMicros_ = other.lastMicros_;
  lastStatus_ = other.lastStatus_;
  identity_ = NewIdentity();
  other.clear();
  return *this;
}

void EventList::clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  checkpoints_.clear();
  checkpoints_.shrink_to_fit();
  count_ = 0;
  lastMicros_ = 0;
  lastStatus_ = 0;
  identity_ = NewIdentity();
}

std::uint8_t* EventList::NewBlock() {
  Block b;
  b.capacity = blocks_.empty() ? kFirstBlock : std::min(kLargestBlock, 2 * blocks_.back().capacity);
  b.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(b.capacity);
  blocks_.push_back(std::move(b));
  return blocks_.back().bytes.get();
}

// push_back calls this after Room() and before it writes, so used is still the offset at which the
// event will start.
void EventList::AddCheckpoint(std::int64_t micros) {
  checkpoints_.push_back(
      Checkpoint{static_cast<std::uint32_t>(blocks_.size() - 1), blocks_.back().used, micros});
}

MidiEvent EventList::operator[](std::size_t i) const { return *At(i); }

EventList::const_iterator EventList::begin() const { return const_iterator(this, 0); }
EventList::const_iterator EventList::end() const { return const_iterator(this, count_); }
EventList::const_iterator EventList::At(std::size_t i) const { return const_iterator(this, i); }

std::size_t EventList::BytesHeld() const {
  std::size_t bytes = checkpoints_.capacity() * sizeof(Checkpoint) + blocks_.capacity() * sizeof(Block);
  for (const Block& b : blocks_) bytes += b.capacity;
  return bytes;
}

void EventList::ReleaseBlocksBefore(std::size_t block) {
  for (std::size_t i = 0; i < std::min(block, blocks_.size()); ++i) {
    blocks_[i].bytes.reset();
    blocks_[i].capacity = blocks_[i].used = 0;
  }
}

EventList::const_iterator::const_iterator(const EventList* list, std::size_t index) : list_(list) {
  Seek(index);
}

// Index 70 takes checkpoint 2, starts at event 64 and decodes seven events, 64 to 70. An index at
// or past the count is only stored, which lets end() work on an empty list.
void EventList::const_iterator::Seek(std::size_t index) {
  index_ = index;
  if (index >= list_->count_) return;
  const Checkpoint& c = list_->checkpoints_[index / kStride];
  block_ = c.block;
  offset_ = c.offset;
  // Set before Decode, which takes the time from the checkpoint only when index_ is a multiple of
  // 32.
  index_ = index / kStride * kStride;
  Decode();
  while (index_ < index) {
    ++index_;
    Decode();
  }
}

EventList::const_iterator& EventList::const_iterator::operator+=(difference_type n) {
  const auto target = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
  // Going from 10 to 15 decodes five events where Seek would decode sixteen. Backward moves need
  // Seek, because times are stored as changes from the event before.
  if (n > 0 && n < static_cast<difference_type>(kStride) && index_ < list_->count_) {
    while (index_ < target && index_ < list_->count_) ++*this;
    index_ = target;
  } else if (n != 0) {
    Seek(target);
  }
  return *this;
}

const MidiEvent& EventCursor::At(const EventList& list, std::size_t i) {
  // Going back or changing list starts again from a checkpoint. The returned reference points into
  // it_, so the next call may overwrite it.
  if (identity_ != list.Identity() || i < it_.Index() || i >= list.size()) {
    identity_ = list.Identity();
    it_ = list.At(i);
  } else if (i != it_.Index()) {
    it_ += static_cast<std::ptrdiff_t>(i - it_.Index());
  }
  return *it_;
}

}  // namespace media
