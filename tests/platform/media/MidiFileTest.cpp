// The MIDI reader: timing through the tempo map, track merging, running
// status and SysEx packets; a table of files with the faults real files
// show and the notes each must give, and of the files still refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "platform/media/Piece.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/SmfFixtures.h"

namespace media {
namespace {

using testing::TempFolder;

TEST(MidiFile, TempoMapAndRunningStatus) {
  // 480 ticks per quarter; 120 bpm, then 60 bpm from tick 960 on.
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0x90, 60, 100}).Event(480, {61, 100});  // running status
  t.Tempo(480, 1000000).Event(480, {0x80, 60, 0}).End(480);
  MidiSong song = ParseMidiFile(WriteSmf(0, 480, {t}));
  ASSERT_EQ(song.events.size(), 3u);
  EXPECT_EQ(song.events[0].micros, 0);
  EXPECT_EQ(song.events[1].micros, 500000);
  EXPECT_EQ(song.events[1].status, 0x90);
  EXPECT_EQ(song.events[1].data1, 61);
  EXPECT_EQ(song.events[2].micros, 1000000 + 1000000);  // half a second, then one quarter at 60 bpm
  EXPECT_EQ(song.lengthMicros, 3000000);
}

TEST(MidiFile, FormatOneMergesTracksInTimeAndTrackOrder) {
  SmfTrack conductor;
  conductor.Tempo(0, 250000).End(960);  // 240 bpm
  SmfTrack a, b;
  a.Event(480, {0x90, 60, 1}).End();
  b.Event(0, {0x91, 40, 2}).Event(480, {0x81, 40, 0}).End();
  MidiSong song = ParseMidiFile(WriteSmf(1, 480, {conductor, a, b}));
  ASSERT_EQ(song.events.size(), 3u);
  EXPECT_EQ(song.events[0].status, 0x91);
  EXPECT_EQ(song.events[1].status, 0x90);  // same tick as the next: track a comes first
  EXPECT_EQ(song.events[2].status, 0x81);
  EXPECT_EQ(song.events[1].micros, 250000);
  EXPECT_EQ(song.lengthMicros, 500000);
}

TEST(MidiFile, ManyTracksMergeAsTheirEventsSortedInTrackOrder) {
  // Tracks of controllers with many ties between them and within them, a
  // track of one event and an empty one: the merged song is every track's
  // events (each read alone) sorted by time, ties in track order. Few
  // tracks and many merge in different ways; both are here.
  for (std::size_t count : {9u, 40u}) {
    SCOPED_TRACE(count);
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<SmfTrack> tracks(count);
    std::vector<MidiEvent> want;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const int events = t == 7 ? 0 : t == 3 ? 1 : 500 + static_cast<int>(random() % 1500);
      for (int i = 0; i < events; ++i)
        tracks[t].Event(random() % 3 == 0 ? random() % 40 : 0,
                        {static_cast<std::uint8_t>(0xB0 | (t % 16)), static_cast<std::uint8_t>(i % 120),
                         static_cast<std::uint8_t>(t)});
      tracks[t].End();
      if (events == 0) continue;
      const MidiSong alone = ParseMidiFile(WriteSmf(0, 96, {tracks[t]}));
      want.insert(want.end(), alone.events.begin(), alone.events.end());
    }
    std::stable_sort(want.begin(), want.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.micros < b.micros; });
    const MidiSong song = ParseMidiFile(WriteSmf(1, 96, tracks));
    ASSERT_EQ(song.events.size(), want.size());
    std::size_t i = 0;
    for (const MidiEvent& e : song.events) {
      ASSERT_EQ(e, want[i]) << "event " << i << " at " << static_cast<long long>(e.micros) << " of track "
                            << int{e.data2} << ", not of track " << int{want[i].data2};
      ++i;
    }
  }
}

TEST(MidiFile, SmpteDivisionIgnoresTempo) {
  SmfTrack t;
  t.Tempo(0, 1000000).Event(100, {0x90, 60, 1}).End();
  // 25 frames per second, 40 ticks per frame: a tick is a millisecond.
  MidiSong song = ParseMidiFile(WriteSmf(0, static_cast<std::uint16_t>((0x100 - 25) << 8 | 40), {t}));
  ASSERT_EQ(song.events.size(), 1u);
  EXPECT_EQ(song.events[0].micros, 100000);
}

TEST(MidiFile, SysExPacketsJoinIntoOneMessage) {
  SmfTrack t;
  // F0 packet without its F7, then an F7 continuation packet that closes it.
  t.Event(10, {0xF0, 0x03, 0x41, 0x10, 0x42}).Event(5, {0xF7, 0x03, 0x12, 0x40, 0xF7});
  t.Event(0, {0xF7, 0x01, 0xF8}).End();  // a lone escape: not for the synth
  MidiSong song = ParseMidiFile(WriteSmf(0, 480, {t}));
  ASSERT_EQ(song.events.size(), 1u);
  const MidiEvent& e = song.events[0];
  EXPECT_EQ(e.status, 0xF0);
  std::vector<std::uint8_t> body(song.sysex.begin() + e.sysexOffset,
                                 song.sysex.begin() + e.sysexOffset + e.sysexLength);
  EXPECT_EQ(body, (std::vector<std::uint8_t>{0x41, 0x10, 0x42, 0x12, 0x40}));
}

// The notes of a song, in order: "+60@0 -60@500000 ...", a channel other
// than the first as "+60/2@0".
std::string Heard(const MidiSong& song) {
  std::string out;
  for (const MidiEvent& e : song.events) {
    std::uint8_t type = e.status & 0xF0;
    if (type != 0x80 && type != 0x90) continue;
    if (!out.empty()) out += ' ';
    out += (type == 0x90 ? "+" : "-") + std::to_string(e.data1);
    if ((e.status & 0x0F) != 0) out += "/" + std::to_string((e.status & 0x0F) + 1);
    out += "@" + std::to_string(e.micros);
  }
  return out;
}

TEST(MidiFile, PlaysTheFaultsOfRealFiles) {
  TempFolder dir;
  for (const fixtures::Playable& row : fixtures::PlayableFixtures()) {
    SCOPED_TRACE(row.name);
    try {
      MidiSong song = LoadMidiFile(dir.Write(row.name + ".mid", row.bytes));
      EXPECT_EQ(Heard(song), row.heard);
      EXPECT_EQ(song.lengthMicros, row.lengthMicros);
    } catch (const MediaError& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
  }
}

// An RMID file plays under its own extension as under .mid.
TEST(MidiFile, RmiFilePlaysAsAPiece) {
  TempFolder dir;
  const auto rows = fixtures::PlayableFixtures();
  auto rmid =
      std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.name == "rmid_wrapper"; });
  ASSERT_NE(rmid, rows.end());
  for (const char* name : {"song.rmi", "SONG.RMI", "song.mid"}) {
    SCOPED_TRACE(name);
    Piece piece = Piece::Load(dir.Write(name, rmid->bytes), 44100);
    EXPECT_EQ(piece.kind, PieceKind::kMidi);
    EXPECT_EQ(Heard(piece.song), rmid->heard);
  }
}

TEST(MidiFile, RefusesFilesThatHoldNoPiece) {
  TempFolder dir;
  for (const fixtures::Refused& row : fixtures::RefusedFixtures()) {
    SCOPED_TRACE(row.name);
    try {
      LoadMidiFile(dir.Write(row.name + ".mid", row.bytes));
      ADD_FAILURE() << "accepted";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::kDamaged);
      EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
    }
  }
}

// The fuzzer's seeds are the fixtures above, written by make_midi_seeds; a
// recipe changed without writing them again shows here.
TEST(MidiFile, FuzzSeedsAreTheFixtures) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& row : fixtures::PlayableFixtures()) files.emplace_back(row.name, row.bytes);
  for (const auto& row : fixtures::RefusedFixtures()) files.emplace_back("refused_" + row.name, row.bytes);
  for (const auto& [name, bytes] : files) {
    std::string path = std::string(ORVELLA_MIDI_SEEDS_DIR) + "/" + name + ".mid";
    EXPECT_EQ(ReadWholeFile(path), bytes) << path;
  }
}

TEST(MidiFile, MalformedTempoEventsAreIgnored) {
  SmfTrack t;
  t.Tempo(0, 1000000);                               // 60 bpm
  t.Event(0, {0xFF, 0x51, 0x02, 0x07, 0xA1});        // too short
  t.Event(0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00});  // zero
  t.Event(480, {0x90, 60, 100}).End();
  MidiSong song = ParseMidiFile(WriteSmf(0, 480, {t}));
  ASSERT_EQ(song.events.size(), 1u);
  EXPECT_EQ(song.events[0].micros, 1000000);
}

TEST(MidiFile, SysExLeftOpenEndsWhereTheNextOneStarts) {
  SmfTrack t;
  t.Event(0, {0xF0, 0x02, 0x7E, 0x7F});  // no closing F7
  t.Event(0, {0x90, 60, 100});
  t.Event(10, {0xF0, 0x02, 0x41, 0xF7});
  t.Event(0, {0xF0, 0x01, 0x43});  // open at the end of the track
  MidiSong song = ParseMidiFile(WriteSmf(0, 480, {t}));
  std::vector<std::vector<std::uint8_t>> bodies;
  for (const MidiEvent& e : song.events)
    if (e.status == 0xF0)
      bodies.emplace_back(song.sysex.begin() + e.sysexOffset,
                          song.sysex.begin() + e.sysexOffset + e.sysexLength);
  EXPECT_EQ(bodies, (std::vector<std::vector<std::uint8_t>>{{0x7E, 0x7F}, {0x41}, {0x43}}));
  ASSERT_EQ(song.events.size(), 4u);
  // The note after the open message stays after it.
  EXPECT_EQ(song.events[0].status, 0xF0);
  EXPECT_EQ(song.events[1].status, 0x90);
}

TEST(MidiFile, PieceOfMoreThanADayIsRefused) {
  SmfTrack t;
  t.Tempo(0, 0xFFFFFF);
  for (int i = 0; i < 20; ++i) t.Event(0x0FFFFFFF, {0x90, 60, 1});
  EXPECT_THROW(ParseMidiFile(WriteSmf(0, 1, {t.End()})), MediaError);
}

// A file past the size limit is refused as too large (zeros after the scale
// make it that long); one of exactly the limit still plays.
TEST(MidiFile, FileLargerThanTheLimitIsRefused) {
  TempFolder dir;
  for (std::size_t size : {kMaxMidiFileBytes, kMaxMidiFileBytes + 1}) {
    SCOPED_TRACE(size);
    std::string path = dir.Write("long.mid", fixtures::ScaleFile());
    std::filesystem::resize_file(path, size);
    try {
      MidiSong song = LoadMidiFile(path);
      EXPECT_EQ(size, kMaxMidiFileBytes) << "accepted";
      EXPECT_EQ(Heard(song), fixtures::Heard(fixtures::kScale));
    } catch (const MediaError& e) {
      EXPECT_GT(size, kMaxMidiFileBytes) << e.what();
      EXPECT_EQ(e.Kind(), ErrorKind::kTooLarge) << e.what();
    }
  }
}

TEST(MidiFile, MissingFileOrFolderIsNotFound) {
  TempFolder dir;
  for (const std::string& path : {dir.Path("nothing.mid"), dir.Path("")}) {
    try {
      LoadMidiFile(path);
      ADD_FAILURE() << path;
    } catch (const MediaError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::kFileMissing) << path;
    }
  }
}

}  // namespace
}  // namespace media
