// A piece's timed events, kept packed: each as the change of time since the
// event before (a variable-length number that also carries the port), the
// status byte only where it changes (running status, as in a MIDI file) and
// the message's data bytes; a System Exclusive event as its place in the
// song's pool. A dense piece takes 3 to 5 bytes an event instead of the 16
// of a MidiEvent. The bytes lie in blocks that grow up to 64 KiB, so that a
// long list never needs a copy of itself to grow. Every 32nd event is a
// checkpoint (its block, place and time), from which any event is reached by
// decoding fewer than 32; walking the list in order decodes each event once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/media/MidiEvent.h"

namespace media {
namespace event_bytes {

inline bool TwoDataBytes(std::uint8_t status) {
  const std::uint8_t type = status & 0xF0;
  return type != 0xC0 && type != 0xD0;
}

inline std::uint8_t* PutVarint(std::uint8_t* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<std::uint8_t>(v);
  return p;
}

inline std::uint64_t GetVarint(const std::uint8_t*& p) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    v |= std::uint64_t{b & 0x7Fu} << shift;
    if (b < 0x80) return v;
  }
}

}  // namespace event_bytes

class EventList {
 public:
  static constexpr std::size_t kStride = 32;  // events between checkpoints

  class const_iterator;

  EventList() = default;
  EventList(std::initializer_list<MidiEvent> events);
  explicit EventList(const std::vector<MidiEvent>& events);
  EventList(const EventList& other);
  EventList(EventList&& other) noexcept;
  EventList& operator=(const EventList& other);
  EventList& operator=(EventList&& other) noexcept;
  ~EventList() = default;

  // Appends an event. Its port is 0 or 1 (any other is kept as 1).
  inline void push_back(const MidiEvent& e);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear();
  // Nothing to reserve: the list grows block by block.
  void reserve(std::size_t) {}

  // Event `i`, decoded from the checkpoint before it.
  MidiEvent operator[](std::size_t i) const;
  MidiEvent front() const { return (*this)[0]; }
  MidiEvent back() const { return (*this)[count_ - 1]; }

  const_iterator begin() const;
  const_iterator end() const;
  const_iterator At(std::size_t i) const;

  // Bytes held, for the memory figures.
  std::size_t BytesHeld() const;
  // Frees the blocks before block `block`: for a list that is read once in
  // order and dropped, as the reader moves on (only the iterators past them
  // stay usable).
  void ReleaseBlocksBefore(std::size_t block);

  // A list told apart from every other list, and from itself before a
  // clear or an assignment: a Cursor's cache belongs to one.
  std::uint64_t Identity() const { return identity_; }

 private:
  friend class const_iterator;
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t capacity = 0;
    std::uint32_t used = 0;
  };
  struct Checkpoint {
    std::uint32_t block;
    std::uint32_t offset;
    std::int64_t micros;
  };
  // The most one event takes: the time change (41 bits with its sign and
  // the port bit: 6 bytes), the status and, for a SysEx event, its place
  // (5) and length (4).
  static constexpr std::uint32_t kMaxEventBytes = 16;
  static constexpr std::uint32_t kFirstBlock = 256;
  static constexpr std::uint32_t kLargestBlock = 64u << 10;
  std::uint8_t* Room() {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < kMaxEventBytes) return NewBlock();
    return blocks_.back().bytes.get() + blocks_.back().used;
  }
  std::uint8_t* NewBlock();
  void AddCheckpoint(std::int64_t micros);
  static std::uint64_t NewIdentity();

  std::vector<Block> blocks_;
  std::vector<Checkpoint> checkpoints_;
  std::size_t count_ = 0;
  std::int64_t lastMicros_ = 0;
  std::uint8_t lastStatus_ = 0;
  std::uint64_t identity_ = NewIdentity();
};

// Walks a list in order; reads one event at a time, decoded.
class EventList::const_iterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = MidiEvent;
  using difference_type = std::ptrdiff_t;
  using pointer = const MidiEvent*;
  using reference = const MidiEvent&;

  const_iterator() = default;

  const MidiEvent& operator*() const { return event_; }
  const MidiEvent* operator->() const { return &event_; }
  const_iterator& operator++() {
    ++index_;
    if (index_ < list_->count_) Decode();
    return *this;
  }
  const_iterator& operator+=(difference_type n);
  const_iterator& operator-=(difference_type n) { return *this += -n; }
  const_iterator& operator--() { return *this -= 1; }
  friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
  friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  MidiEvent operator[](difference_type n) const { return *(*this + n); }
  friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
  friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

  std::size_t Index() const { return index_; }
  std::size_t Block() const { return block_; }
  // The time of the event it is at, as (*it).micros.
  std::int64_t Micros() const { return micros_; }

 private:
  friend class EventList;
  const_iterator(const EventList* list, std::size_t index);
  void Seek(std::size_t index);
  inline void Decode();

  const EventList* list_ = nullptr;
  std::size_t index_ = 0;
  std::size_t block_ = 0;
  std::size_t offset_ = 0;  // of the event after event_
  std::uint8_t status_ = 0;
  std::int64_t micros_ = 0;
  MidiEvent event_{};
};

// Reads the events of one list by index, cheaply in order: a player's own
// place in its piece. It follows the list it last read and starts over for
// another (or for the same one after a clear or an assignment).
class EventCursor {
 public:
  const MidiEvent& At(const EventList& list, std::size_t i);

 private:
  std::uint64_t identity_ = 0;
  EventList::const_iterator it_;
};

inline void EventList::push_back(const MidiEvent& e) {
  using namespace event_bytes;
  std::uint8_t* const start = Room();
  const std::int64_t micros = e.micros;
  const std::uint8_t status = e.status;
  const bool checkpoint = count_ % kStride == 0;
  if (checkpoint) AddCheckpoint(micros);
  const std::int64_t delta = micros - lastMicros_;
  // The change of time, its sign in the lowest bit (zigzag), then the port.
  const std::uint64_t zigzag =
      (static_cast<std::uint64_t>(delta) << 1) ^ static_cast<std::uint64_t>(delta >> 63);
  std::uint8_t* p = PutVarint(start, (zigzag << 1) | (e.port != 0 ? 1 : 0));
  // A channel message of the status before and a data byte below 0x80
  // leaves its status out; the decoder tells by the byte's top bit.
  const bool running =
      !checkpoint && status == lastStatus_ && status >= 0x80 && status < 0xF0 && e.data1 < 0x80;
  if (!running) *p++ = status;
  if (status == 0xF0) {
    p = PutVarint(p, e.sysexOffset);
    p = PutVarint(p, e.sysexLength);
  } else {
    *p++ = e.data1;
    if (TwoDataBytes(status)) *p++ = e.data2;
  }
  blocks_.back().used += static_cast<std::uint32_t>(p - start);
  lastMicros_ = micros;
  lastStatus_ = status;
  ++count_;
}

inline void EventList::const_iterator::Decode() {
  using namespace event_bytes;
  if (offset_ >= list_->blocks_[block_].used) {
    ++block_;
    offset_ = 0;
  }
  const std::uint8_t* const start = list_->blocks_[block_].bytes.get() + offset_;
  const std::uint8_t* p = start;
  const std::uint64_t head = GetVarint(p);
  const std::uint64_t zigzag = head >> 1;
  const auto delta = static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
  const bool checkpoint = index_ % kStride == 0;
  micros_ = checkpoint ? list_->checkpoints_[index_ / kStride].micros : micros_ + delta;
  const std::uint8_t status = *p >= 0x80 || checkpoint ? *p++ : status_;
  std::uint8_t data1 = 0, data2 = 0;
  std::uint32_t sysexOffset = 0, sysexLength = 0;
  if (status == 0xF0) {
    sysexOffset = static_cast<std::uint32_t>(GetVarint(p));
    sysexLength = static_cast<std::uint32_t>(GetVarint(p));
  } else {
    data1 = *p++;
    if (TwoDataBytes(status)) data2 = *p++;
  }
  status_ = status;
  // Made whole in one go, so that reading it back finds whole words.
  event_ = MidiEvent{.micros = micros_,
                     .status = status,
                     .data1 = data1,
                     .data2 = data2,
                     .sysexOffset = sysexOffset,
                     .sysexLength = sysexLength,
                     .port = static_cast<std::uint32_t>(head & 1)};
  offset_ += static_cast<std::size_t>(p - start);
}

}  // namespace media
