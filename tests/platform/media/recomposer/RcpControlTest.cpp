// Control files beside a song: found whatever their letter case or code
// page, turned into exclusive messages, paced over the set-up bar before the
// song; missing or wrong ones leave the song as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/recomposer/RcpControl.h"
#include "platform/media/recomposer/RcpConvert.h"
#include "platform/media/recomposer/RcpSong.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media::testing {
namespace {

using rcp::Conversion;

std::vector<std::uint8_t> Gsd() {
  std::vector<std::uint8_t> f(0xA71, 0);
  std::memcpy(f.data(), "COME ON MUSIC", 13);
  std::memcpy(f.data() + 0x0E, "GS CONTROL 1.0", 14);
  f[0x24] = 0x7F;  // master volume
  // The part record of MIDI channel 1: bank 0x12, program 0x34, receive
  // switches 1010 0000 ..., receive channel 0, voice reserve 2.
  const std::size_t part = 0x36;
  f[part + 0x00] = 0x12;
  f[part + 0x01] = 0x34;
  f[part + 0x03] = 1;
  f[part + 0x05] = 1;
  f[part + 0x79] = 2;
  f[0x36 + 0x7A * 9 + 0x79] = 9;  // channel 10's voice reserve comes first
  f[0x07D6 + 0] = 0x55;           // drum map 1, key 27, level
  return f;
}

std::vector<std::uint8_t> Cm6() {
  std::vector<std::uint8_t> f(0x5843, 0);
  std::memcpy(f.data(), "COME ON MUSIC", 13);
  std::memcpy(f.data() + 0x10, "R MT-32", 7);
  f[0x80] = 0x40;  // the system area's first byte
  return f;
}

SongRecipe Song() {
  SongRecipe s;
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "", {Note(60, 48, 24), End()}});
  return s;
}

// The checksum of a Roland data set: address and data sum to 0 modulo 128.
bool ChecksumHolds(const std::vector<std::uint8_t>& m) {
  unsigned sum = 0;
  for (std::size_t i = 5; i + 1 < m.size(); ++i) sum += m[i];
  return sum % 128 == 0;
}

std::vector<std::uint8_t> Message(const rcp::TickTrack& t, std::size_t i) {
  const rcp::TickEvent& e = t.events[i];
  std::vector<std::uint8_t> m(1 + e.length, 0xF0);
  std::copy_n(t.pool.begin() + e.offset, e.length, m.begin() + 1);
  return m;
}

TEST(RcpControl, GsdBesideTheSongIsSentInASetUpBar) {
  TempFolder dir;
  dir.Write("SETUP.GSD", Gsd());
  SongRecipe s = Song();
  s.gsd = "setup.gsd";  // found without regard to letter case
  Conversion c = ConvertRecomposerSong(WriteSong(s), dir.Path(""));
  ASSERT_EQ(c.tracks.size(), 3u);
  const rcp::TickTrack& sysex = c.tracks[1];
  // The track name, then the GS reset and 68 messages of the file.
  ASSERT_EQ(sysex.events.size(), 1u + 69);
  EXPECT_EQ(Message(sysex, 1),
            (std::vector<std::uint8_t>{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
  EXPECT_EQ(Message(sysex, 3),
            (std::vector<std::uint8_t>{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x7F, 0x3D, 0xF7}));
  // Voice reserve: channel 10 first, then 1-9, 11-16.
  std::vector<std::uint8_t> reserve = Message(sysex, 21);
  ASSERT_EQ(reserve.size(), 8u + 16 + 2);
  EXPECT_EQ(std::vector<std::uint8_t>(reserve.begin() + 5, reserve.begin() + 10),
            (std::vector<std::uint8_t>{0x40, 0x01, 0x10, 9, 2}));
  // Channel 1's patch: GS block 1 at 48 02 70, its nibbles bank, program,
  // then the receive switches four to a nibble.
  std::vector<std::uint8_t> patch = Message(sysex, 22);
  ASSERT_EQ(patch.size(), 8u + 128 + 2);
  EXPECT_EQ(std::vector<std::uint8_t>(patch.begin() + 5, patch.begin() + 16),
            (std::vector<std::uint8_t>{0x48, 0x02, 0x70, 1, 2, 3, 4, 0xA, 0, 0, 0}));
  std::vector<std::uint8_t> rest = Message(sysex, 23);
  EXPECT_EQ(rest.size(), 8u + 96 + 2);
  EXPECT_EQ(std::vector<std::uint8_t>(rest.begin() + 5, rest.begin() + 8),
            (std::vector<std::uint8_t>{0x48, 0x03, 0x70}));
  // Drum map 1, level, keys 0-63: key 27 holds 0x55.
  std::vector<std::uint8_t> drum = Message(sysex, 54);
  EXPECT_EQ(std::vector<std::uint8_t>(drum.begin() + 5, drum.begin() + 8),
            (std::vector<std::uint8_t>{0x49, 0x02, 0x00}));
  EXPECT_EQ(drum[8 + 2 * 27], 5);
  EXPECT_EQ(drum[8 + 2 * 27 + 1], 5);
  for (std::size_t i = 1; i < sysex.events.size(); ++i) EXPECT_TRUE(ChecksumHolds(Message(sysex, i))) << i;

  // 69 messages over 187 ticks of a 4/4 bar at 48 a beat, slowed to
  // 1 026 560 µs a beat; the song's tempo comes back at 187 and the song
  // starts at 192.
  EXPECT_EQ(sysex.events.front().tick, 0);
  EXPECT_EQ(sysex.events[1].tick, 0);
  EXPECT_LT(sysex.events.back().tick, 187);
  EXPECT_EQ(sysex.end, 192);
  std::vector<std::string> tempo;
  for (const rcp::TickEvent& e : c.tracks[0].events)
    if (e.status == 0xFF && e.data1 == 0x51) {
      const std::uint8_t* d = c.tracks[0].pool.data() + e.offset;
      tempo.push_back(std::to_string(e.tick) + ":" + std::to_string(d[0] << 16 | d[1] << 8 | d[2]));
    }
  EXPECT_EQ(tempo, (std::vector<std::string>{"0:1026560", "187:500000"}));
  EXPECT_EQ(c.tracks[2].events[1].tick, 192);  // the note, after the track name
}

TEST(RcpControl, Cm6MessagesGoToTheirAddressesAfterTheReset) {
  std::vector<std::vector<std::uint8_t>> m = rcp::Cm6Messages(Cm6());
  ASSERT_EQ(m.size(), 1u + 64 + 1 + 1 + 1 + 8 + 8 + 1 + 16 + 1);
  auto address = [&](std::size_t i) { return std::vector<std::uint8_t>(m[i].begin() + 5, m[i].begin() + 8); };
  EXPECT_EQ(address(0), (std::vector<std::uint8_t>{0x10, 0x00, 0x00}));
  EXPECT_EQ(m[0][8], 0x40);
  EXPECT_EQ(m[0].size(), 8u + 0x17 + 2);
  EXPECT_EQ(address(2), (std::vector<std::uint8_t>{0x08, 0x02, 0x00}));   // timbre memory 2
  EXPECT_EQ(address(66), (std::vector<std::uint8_t>{0x03, 0x03, 0x10}));  // rhythm keys 88-108
  EXPECT_EQ(address(69), (std::vector<std::uint8_t>{0x04, 0x01, 0x76}));  // timbre temporary 2 at 0xF6
  EXPECT_EQ(address(83), (std::vector<std::uint8_t>{0x05, 0x07, 0x00}));  // patch memory 113-128
  EXPECT_EQ(address(86), (std::vector<std::uint8_t>{0x51, 0x01, 0x18}));  // PCM patch 2 at 0x98
  EXPECT_EQ(address(101), (std::vector<std::uint8_t>{0x52, 0x00, 0x00}));
  for (const auto& message : m) EXPECT_TRUE(ChecksumHolds(message));

  TempFolder dir;
  dir.Write("mt.cm6", Cm6());
  SongRecipe s = Song();
  s.cm6 = "MT.CM6";
  Conversion c = ConvertRecomposerSong(WriteSong(s), dir.Path(""));
  ASSERT_EQ(c.tracks.size(), 3u);
  EXPECT_EQ(Message(c.tracks[1], 1),
            (std::vector<std::uint8_t>{0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x00, 0x01, 0xF7}));
  // The reset's wait (420 ms) gives it the longest slot of the bar.
  const auto& ev = c.tracks[1].events;
  const std::int64_t reset = ev[2].tick - ev[1].tick;
  for (std::size_t i = 2; i + 1 < ev.size(); ++i) EXPECT_LE(ev[i + 1].tick - ev[i].tick, reset) << i;
}

TEST(RcpControl, MissingOrWrongControlFilesLeaveTheSongAsItIs) {
  TempFolder dir;
  dir.Write("NOTGSD.GSD", std::vector<std::uint8_t>(0xA71, 'x'));
  std::vector<std::uint8_t> cut = Gsd();
  cut.resize(0xA70);
  dir.Write("SHORT.GSD", cut);
  // A control file with gigabytes after it (a sparse file: no disk taken):
  // only what a control file can hold is read, and the rest refused.
  std::vector<std::uint8_t> huge = Gsd();
  dir.Write("HUGE.GSD", huge);
  ASSERT_EQ(::truncate(dir.Path("HUGE.GSD").c_str(), off_t{2} << 30), 0);
  for (const char* name : {"absent.gsd", "notgsd.gsd", "short.gsd", "huge.gsd"}) {
    SCOPED_TRACE(name);
    SongRecipe s = Song();
    s.gsd = name;
    Conversion c = ConvertRecomposerSong(WriteSong(s), dir.Path(""));
    ASSERT_EQ(c.tracks.size(), 2u);
    EXPECT_EQ(c.tracks[1].events[1].tick, 0);
    EXPECT_FALSE(c.warnings.empty());
  }
}

TEST(RcpControl, AFileIsTakenForWhatItsMagicSays) {
  // A CM6 file named in a GSD slot of a G36 song is sent as the CM6 it is.
  TempFolder dir;
  dir.Write("SOUND.GSD", Cm6());
  SongRecipe s = Song();
  s.form = SongForm::kG36;
  s.gsd2 = "SOUND.GSD";
  Conversion c = ConvertRecomposerSong(WriteSong(s), dir.Path(""));
  ASSERT_EQ(c.tracks.size(), 3u);
  EXPECT_EQ(Message(c.tracks[1], 1)[3], 0x16);  // the MT-32 reset
}

TEST(RcpControl, ShiftJisNamesAreDecoded) {
  // 曲 in Shift-JIS, half-width katakana, and the PC-98's two-byte
  // half-width codes for "A" and katakana "ｱ".
  EXPECT_EQ(rcp::DecodeShiftJisName("\x8B\xC8.GSD"), "曲.GSD");
  EXPECT_EQ(rcp::DecodeShiftJisName("\xB1\xB2"), "ｱｲ");
  EXPECT_EQ(rcp::DecodeShiftJisName("\x85\x60\x85\xAF"), "Aｱ");
  TempFolder dir;
  dir.Write("曲.gsd", Gsd());
  SongRecipe s = Song();
  s.gsd = "\x8B\xC8.GSD";
  EXPECT_EQ(ConvertRecomposerSong(WriteSong(s), dir.Path("")).tracks.size(), 3u);
}

TEST(RcpControl, PacingGivesEveryMessageATickAndFillsTheBar) {
  struct Row {
    std::vector<double> durations;
    std::int64_t bar;
    std::vector<std::int64_t> ticks;
  };
  const Row rows[] = {
      {{1000, 1000}, 4, {2, 2}},
      {{3000, 1000}, 4, {3, 1}},
      {{100000, 1, 1}, 3, {1, 1, 1}},      // at least a tick each
      {{1000, 1000, 1000}, 8, {2, 2, 2}},  // a third would not fit for each: left unfilled
  };
  for (const Row& row : rows) {
    double slowest = 0;
    EXPECT_EQ(rcp::PaceMessages(row.durations, row.bar, 48, slowest), row.ticks);
    EXPECT_GT(slowest, 0);
  }
}

}  // namespace
}  // namespace media::testing
