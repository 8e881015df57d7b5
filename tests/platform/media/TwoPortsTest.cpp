// Songs written for two MIDI ports: the reader keeps each event's port
// (FF 21, F5, a Recomposer track on port B), notes pair per port, channel
// and key, and the built-in synth plays port B on channels 17-32.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MidiFile.h"
#include "platform/media/Piece.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media {
namespace {

using testing::kTestFont;
using testing::TempFolder;

// "port channel status key" for each note event, in order.
std::vector<std::string> Notes(const MidiSong& song) {
  std::vector<std::string> notes;
  for (const MidiEvent& e : song.events)
    if ((e.status & 0xE0) == 0x80)
      notes.push_back(std::to_string(e.port) + " " + std::to_string(e.micros / 1000) +
                      ((e.status & 0xF0) == 0x90 ? " on " : " off ") + std::to_string(e.data1));
  return notes;
}

// Track 1 on port A holds key 60 of channel 1 from 0 to 1 s; track 2, on
// port B by `select` (FF 21 01, or the F5 01 of some drivers), strikes the
// same key of the same channel from 0.25 s to 0.5 s. On one port the second
// note would end the first one early; on two both keep their lengths.
std::vector<std::uint8_t> TwoPortSong(std::initializer_list<std::uint8_t> select) {
  SmfTrack a, b;
  a.Tempo(0, 500000).Event(0, {0xC0, 5}).Event(0, {0x90, 60, 100}).Event(960, {0x80, 60, 0}).End();
  b.Event(0, select).Event(0, {0xC0, 40}).Event(240, {0x90, 60, 100}).Event(240, {0x80, 60, 0}).End();
  return WriteSmf(1, 480, {a, b});
}

TEST(TwoPorts, TheReaderKeepsEachEventsPortAndPairsNotesPerPort) {
  for (auto select :
       {std::vector<std::uint8_t>{0xFF, 0x21, 0x01, 0x01}, std::vector<std::uint8_t>{0xF5, 0x01}}) {
    SmfTrack a, b;
    a.Tempo(0, 500000).Event(0, {0xC0, 5}).Event(0, {0x90, 60, 100}).Event(960, {0x80, 60, 0}).End();
    if (select.size() == 4)
      b.Event(0, {0xFF, 0x21, 0x01, 0x01});
    else
      b.Event(0, {0xF5, 0x01});
    b.Event(0, {0xC0, 40}).Event(240, {0x90, 60, 100}).Event(240, {0x80, 60, 0}).End();
    MidiSong song = ParseMidiFile(WriteSmf(1, 480, {a, b}));
    SCOPED_TRACE(select.size() == 4 ? "FF 21" : "F5");
    EXPECT_EQ(song.ports, 2);
    EXPECT_EQ(Notes(song),
              (std::vector<std::string>{"0 0 on 60", "1 250 on 60", "1 500 off 60", "0 1000 off 60"}));
  }
}

// FF 21 with a port above 1: no such port, the track plays on port A, and
// the piece's information tells which port it asked for.
TEST(TwoPorts, APortAboveBPlaysOnPortAAndIsTold) {
  SmfTrack a, b;
  a.Tempo(0, 500000).Event(0, {0x90, 60, 100}).Event(960, {0x80, 60, 0}).End();
  b.Event(0, {0xFF, 0x21, 0x01, 0x05}).Event(240, {0x91, 64, 100}).Event(240, {0x81, 64, 0}).End();
  Piece piece = Piece::FromSong(ParseMidiFile(WriteSmf(1, 480, {a, b})), 44100);
  EXPECT_EQ(piece.info->ports, 1);
  EXPECT_EQ(piece.info->highestPort, 5);
  for (const MidiEvent& e : piece.song.events) EXPECT_EQ(e.port, 0u);
}

// A Recomposer song with one track on port B (its channel byte 0x10-0x1F).
TEST(TwoPorts, ARecomposerTrackOnPortBKeepsIt) {
  using namespace testing;
  SongRecipe s;
  s.tracks.push_back(SongTrack(0x00, 0, 0, 0, "A", {Note(60, 48, 24), End()}));
  s.tracks.push_back(SongTrack(0x10, 0, 0, 0, "B", {Note(62, 48, 24), End()}));
  MidiSong song = rcp::ToMidiSong(ConvertRecomposerSong(WriteSong(s), ""));
  EXPECT_EQ(song.ports, 2);
  EXPECT_EQ(Notes(song),
            (std::vector<std::string>{"0 0 on 60", "1 0 on 62", "0 250 off 60", "1 250 off 62"}));
}

// On the built-in synth a program change on port B leaves port A's sound
// alone, and port B's tenth channel is a drum channel as port A's is.
TEST(TwoPorts, TheBuiltInSynthPlaysPortBOnChannels17To32) {
  TempFolder dir;
  Engine engine(EngineOptions{"", kTestFont, false}, [] {});
  engine.Open(dir.Write("two.mid", TwoPortSong({0xFF, 0x21, 0x01, 0x01})));
  engine.Play();
  std::vector<float> buffer(2 * 1024);
  for (int i = 0; i < 20; ++i) engine.Render(buffer.data(), 1024);  // half a second
  EXPECT_EQ(engine.ChannelProgram(0), 5);
  EXPECT_EQ(engine.ChannelProgram(16), 40);
  EXPECT_EQ(engine.ChannelBank(9), 128);
  EXPECT_EQ(engine.ChannelBank(25), 128);
}

}  // namespace
}  // namespace media
