// The packed event list: every kind of event reads back as it went in, in
// order, by index and through a cursor, across checkpoints and blocks; a
// dense piece takes a few bytes an event.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/media/EventList.h"
#include "platform/media/MidiFile.h"
#include "tests/platform/media/Fixtures.h"

namespace media::testing {
namespace {

MidiEvent Event(std::int64_t micros, std::uint8_t status, std::uint8_t d1 = 0, std::uint8_t d2 = 0,
                unsigned port = 0) {
  MidiEvent e;
  e.micros = micros;
  e.status = status;
  e.data1 = d1;
  e.data2 = d2;
  e.port = port;
  return e;
}

MidiEvent SysEx(std::int64_t micros, std::uint32_t offset, std::uint32_t length, unsigned port = 0) {
  MidiEvent e = Event(micros, 0xF0, 0, 0, port);
  e.sysexOffset = offset;
  e.sysexLength = length;
  return e;
}

// Events of every kind and every way their times move: the same status in a
// row (running status) and data bytes with the top bit set, times equal,
// apart by up to the longest piece, and going back (the list keeps any
// order it is given).
std::vector<MidiEvent> EveryKind(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<MidiEvent> events;
  std::int64_t t = 0;
  const std::uint8_t statuses[] = {0x80, 0x93, 0xA0, 0xBF, 0xC5, 0xD0, 0xE7, 0xF0, 0x90, 0x90};
  for (std::size_t i = 0; i < count; ++i) {
    switch (random() % 8) {
      case 0: break;                                                      // the same time
      case 1: t = std::max<std::int64_t>(0, t - random() % 5000); break;  // back
      case 2: t = random() % 2 ? kMaxSongMicros : 0; break;               // the ends of the longest piece
      default: t += random() % (1 << (random() % 24)); break;
    }
    t = std::min(t, kMaxSongMicros);
    const std::uint8_t status = statuses[random() % std::size(statuses)];
    const unsigned port = random() % 2;
    if (status == 0xF0) {
      const std::uint32_t offset = random() % 3 ? random() % 300 : 0xFFFFFFFFu - random() % 7;
      events.push_back(SysEx(t, offset, random() % 2 ? random() % 200 : kMaxSysExBytes, port));
      continue;
    }
    const bool one = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
    events.push_back(Event(t, status, static_cast<std::uint8_t>(random() % 256),
                           one ? 0 : static_cast<std::uint8_t>(random() % 256), port));
  }
  return events;
}

TEST(EventList, EveryEventReadsBackInOrderByIndexAndThroughACursor) {
  for (std::size_t count : {0u, 1u, 31u, 32u, 33u, 1000u, 40000u}) {
    SCOPED_TRACE(count);
    const std::vector<MidiEvent> want = EveryKind(count, static_cast<unsigned>(count));
    const EventList list(want);
    ASSERT_EQ(list.size(), want.size());
    std::size_t i = 0;
    for (const MidiEvent& e : list)
      ASSERT_EQ(Describe(e), Describe(want[i++])) << "in order, event " << i - 1;
    ASSERT_EQ(i, want.size());
    if (count == 0) continue;
    EXPECT_EQ(Describe(list.back()), Describe(want.back()));
    // By index, from the back (each read starts from its checkpoint) and
    // by jumps of an iterator.
    for (std::size_t k = count; k-- > 0;) ASSERT_EQ(Describe(list[k]), Describe(want[k])) << "event " << k;
    std::mt19937 random(7);
    EventCursor cursor;
    auto it = list.begin();
    for (int n = 0; n < 2000; ++n) {
      const std::size_t k = random() % 4 ? std::min(it.Index() + random() % 3, count - 1) : random() % count;
      ASSERT_EQ(Describe(cursor.At(list, k)), Describe(want[k])) << "cursor at " << k;
      it = list.begin() + static_cast<std::ptrdiff_t>(k);
      ASSERT_EQ(Describe(*it), Describe(want[k])) << "iterator at " << k;
    }
    // A copy reads the same; the list moved from is empty.
    EventList copy = list;
    EXPECT_EQ(Describe(copy[count - 1]), Describe(want[count - 1]));
    EventList moved = std::move(copy);
    EXPECT_EQ(moved.size(), count);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  }
}

TEST(EventList, ACursorStartsOverForAnotherListOrTheSameOneRefilled) {
  EventList a{Event(0, 0x90, 60, 100), Event(10, 0x80, 60, 64)};
  EventList b{Event(5, 0xC0, 7), Event(6, 0xC0, 8)};
  EventCursor cursor;
  EXPECT_EQ(cursor.At(a, 1).status, 0x80);
  EXPECT_EQ(cursor.At(b, 1).data1, 8);
  a = EventList{Event(1, 0xB0, 7, 90), Event(2, 0xB0, 7, 91)};
  EXPECT_EQ(cursor.At(a, 1).data2, 91);
  a.clear();
  a.push_back(Event(3, 0xE0, 1, 2));
  a.push_back(Event(4, 0xE0, 3, 4));
  EXPECT_EQ(cursor.At(a, 1).data1, 3);
}

TEST(EventList, ADensePieceTakesAFewBytesAnEventAndReadBlocksCanGo) {
  // Notes a millisecond apart in running status, as a dense file holds them.
  EventList list;
  for (int i = 0; i < 200000; ++i) list.push_back(Event(i * 1000, 0x90, 60 + i % 12, i % 2 ? 0 : 100));
  EXPECT_LE(list.BytesHeld(), 200000u * 5) << list.BytesHeld();
  // Read once in order, freeing each block behind: what is left is the last
  // block and the checkpoints, and every event read was whole.
  const std::size_t before = list.BytesHeld();
  int i = 0;
  for (auto it = list.begin(); it.Index() < list.size(); ++i) {
    ASSERT_EQ(it->micros, i * 1000);
    ASSERT_EQ(it->data1, 60 + i % 12);
    const std::size_t block = it.Block();
    ++it;
    if (it.Index() < list.size() && it.Block() != block) list.ReleaseBlocksBefore(it.Block());
  }
  EXPECT_EQ(i, 200000);
  EXPECT_LT(list.BytesHeld(), before / 4);
}

}  // namespace
}  // namespace media::testing
