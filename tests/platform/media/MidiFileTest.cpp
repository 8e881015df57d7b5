// The MIDI reader: timing through the tempo map, track merging, running
// status and SysEx packets, and a table of damaged files with the error
// each must give.
#include <gtest/gtest.h>

#include "platform/media/MediaError.h"
#include "platform/media/MidiFile.h"
#include "tests/platform/media/Fixtures.h"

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

std::vector<std::uint8_t> Track(std::vector<std::uint8_t> body, std::uint16_t format = 0,
                                std::uint16_t ntracks = 1, std::uint16_t division = 480) {
  std::vector<std::uint8_t> out = {'M',
                                   'T',
                                   'h',
                                   'd',
                                   0,
                                   0,
                                   0,
                                   6,
                                   0,
                                   static_cast<std::uint8_t>(format),
                                   0,
                                   static_cast<std::uint8_t>(ntracks),
                                   static_cast<std::uint8_t>(division >> 8),
                                   static_cast<std::uint8_t>(division)};
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  out.insert(out.end(),
             {'M', 'T', 'r', 'k', 0, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct BadFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  ErrorKind kind;
  const char* detail;
};

TEST(MidiFile, RefusesDamagedFilesWithTheReason) {
  std::vector<std::uint8_t> cut = Track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00});
  cut.resize(cut.size() - 3);
  std::vector<std::uint8_t> lying = Track({0x00, 0xFF, 0x2F, 0x00});
  lying[21] = 0x40;  // track length larger than the file
  const std::vector<BadFile> rows = {
      {"empty", {}, ErrorKind::kDamaged, "empty"},
      {"garbage", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ErrorKind::kDamaged, "MThd"},
      {"header_cut", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, ErrorKind::kDamaged, "MThd"},
      {"track_length_beyond_file", lying, ErrorKind::kDamaged, "inside a chunk"},
      {"truncated_track", cut, ErrorKind::kDamaged, "inside a chunk"},
      {"missing_track", Track({0x00, 0xFF, 0x2F, 0x00}, 1, 2), ErrorKind::kDamaged, "before track 2"},
      {"no_running_status", Track({0x00, 60, 100}), ErrorKind::kDamaged, "running status"},
      {"status_in_data", Track({0x00, 0x90, 60, 0x90}), ErrorKind::kDamaged, "data byte"},
      {"event_cut_at_track_end", Track({0x00, 0x90, 60}), ErrorKind::kDamaged, "channel message"},
      {"long_delta", Track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1}), ErrorKind::kDamaged, "four bytes"},
      {"sysex_unclosed", Track({0x00, 0xF0, 0x02, 0x41, 0x10}), ErrorKind::kDamaged, "never closed"},
      {"sysex_past_track", Track({0x00, 0xF0, 0x7F, 0x41}), ErrorKind::kDamaged, "System Exclusive"},
      {"tempo_length", Track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), ErrorKind::kDamaged, "tempo"},
      {"tempo_zero", Track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), ErrorKind::kDamaged, "tempo"},
      {"system_common_in_file", Track({0x00, 0xF2, 0x00, 0x00}), ErrorKind::kDamaged, "0xF2"},
      {"zero_division", Track({0x00, 0xFF, 0x2F, 0x00}, 0, 1, 0), ErrorKind::kDamaged, "division"},
      {"bad_smpte_rate", Track({0x00, 0xFF, 0x2F, 0x00}, 0, 1, 0xE428), ErrorKind::kDamaged, "SMPTE"},
      {"format0_two_tracks", Track({0x00, 0xFF, 0x2F, 0x00}, 0, 2), ErrorKind::kDamaged, "format 0"},
      {"format2", Track({0x00, 0xFF, 0x2F, 0x00}, 2, 1), ErrorKind::kUnsupported, "format 2"},
  };
  for (const BadFile& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      ParseMidiFile(row.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.Kind(), row.kind);
      EXPECT_NE(std::string(e.what()).find(row.detail), std::string::npos) << e.what();
    }
  }
}

TEST(MidiFile, PieceOfMoreThanADayIsRefused) {
  SmfTrack t;
  t.Tempo(0, 0xFFFFFF);
  for (int i = 0; i < 20; ++i) t.Event(0x0FFFFFFF, {0x90, 60, 1});
  EXPECT_THROW(ParseMidiFile(WriteSmf(0, 1, {t.End()})), MediaError);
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
