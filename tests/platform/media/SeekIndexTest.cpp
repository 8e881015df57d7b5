// The seek index: the state it gives before any event is the state of
// playing every event before it, for pieces short and long enough that its
// interval doubles, made after reading or while reading.
#include <gtest/gtest.h>

#include <vector>

#include "platform/media/Piece.h"
#include "platform/media/SeekIndex.h"
#include "platform/media/SmfWriter.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using testing::TempFolder;

// A track that keeps changing what a state holds: controllers, programs,
// bends and pressure on all channels, and now and then a GS reset.
SmfTrack Changes(std::size_t events) {
  SmfTrack t;
  for (std::size_t i = 0; i < events; ++i) {
    const auto ch = static_cast<std::uint8_t>(i % 16);
    const auto v = static_cast<std::uint8_t>(i * 7 % 128);
    switch (i % 5) {
      case 0:
        t.Event(1, {static_cast<std::uint8_t>(0xB0 | ch), static_cast<std::uint8_t>(i % 100), v});
        break;
      case 1: t.Event(0, {static_cast<std::uint8_t>(0xC0 | ch), v}); break;
      case 2:
        t.Event(0, {static_cast<std::uint8_t>(0xE0 | ch), v, static_cast<std::uint8_t>(127 - v)});
        break;
      case 3: t.Event(0, {static_cast<std::uint8_t>(0xD0 | ch), v}); break;
      default:
        if (i % 400000 == 4)
          t.SysEx(0, GsResetBody());
        else
          t.Event(0, {static_cast<std::uint8_t>(0xB0 | ch), 7, v});
    }
  }
  return t.End();
}

std::vector<MidiEvent> Messages(const MidiSong& song, const SeekIndex& seek, const MidiState& state) {
  std::vector<MidiEvent> out;
  state.Messages(song, seek.SysExEvents(), 0, true, out);
  return out;
}

TEST(SeekIndex, StateBeforeAnyEventIsThatOfPlayingUpToIt) {
  // 3,000 events; and 2.3 million, past 1024 snapshots of 1024 and of 2048
  // events, where the interval doubles twice.
  for (std::size_t events : {3000u, 2300000u}) {
    SCOPED_TRACE(events);
    TempFolder dir;
    const std::string path = dir.Write("long.mid", WriteSmf(0, 96, {Changes(events)}));
    // Made while the file is read (the player's way) and after.
    const Piece piece = Piece::Load(path, 44100);
    const MidiSong& song = piece.song;
    ASSERT_EQ(song.events.size(), events);
    const SeekIndex after(song);
    std::vector<std::size_t> at = {0, 1, 1023, 1024, 1025, 2047, 2048, events / 2, events - 1, events};
    for (std::size_t k = 1; k < 40; ++k) at.push_back(events * k / 40 + k);
    MidiState replay;
    std::size_t done = 0;
    std::sort(at.begin(), at.end());
    for (std::size_t i : at) {
      if (i > events) continue;
      for (auto it = song.events.At(done); done < i; ++it) replay.Apply(song, done++, *it);
      const std::vector<MidiEvent> want = Messages(song, piece.seek, replay);
      ASSERT_EQ(Messages(song, piece.seek, piece.seek.StateBefore(song, i)), want) << "before event " << i;
      ASSERT_EQ(Messages(song, after, after.StateBefore(song, i)), want) << "before event " << i;
    }
    EXPECT_EQ(piece.seek.SysExEvents(), after.SysExEvents());
  }
}

}  // namespace
}  // namespace media
