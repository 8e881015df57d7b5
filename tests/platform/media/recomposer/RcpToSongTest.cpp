// The player's song is made straight from a conversion, without writing and
// reading a MIDI file: it must be, event for event, the song the MIDI file
// reader makes of the file written from the same conversion, and what the
// player learns of it (title, texts, lyrics, loop, ports) the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/MediaError.h"
#include "platform/media/Piece.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media::testing {
namespace {

// Every field of the two songs, the first event that differs by its index.
void ExpectSameSong(const MidiSong& direct, const MidiSong& read) {
  EXPECT_EQ(direct.format, read.format);
  EXPECT_EQ(direct.tracks, read.tracks);
  EXPECT_EQ(direct.lengthMicros, read.lengthMicros);
  EXPECT_EQ(direct.ports, read.ports);
  EXPECT_EQ(direct.highestPort, read.highestPort);
  ASSERT_EQ(direct.events.size(), read.events.size());
  for (std::size_t i = 0; i < direct.events.size(); ++i)
    ASSERT_EQ(Describe(direct.events[i]), Describe(read.events[i])) << "event " << i;
  EXPECT_EQ(direct.sysex, read.sysex);
  ASSERT_EQ(direct.texts.size(), read.texts.size());
  for (std::size_t i = 0; i < direct.texts.size(); ++i) {
    const SongText &a = direct.texts[i], &b = read.texts[i];
    EXPECT_EQ(std::make_tuple(a.micros, a.track, a.type, a.bytes),
              std::make_tuple(b.micros, b.track, b.type, b.bytes))
        << "text " << i;
  }
}

void ExpectSameInfo(const PieceInfo& a, const PieceInfo& b) {
  EXPECT_EQ(a.lengthMicros, b.lengthMicros);
  EXPECT_EQ(a.title, b.title);
  ASSERT_EQ(a.texts.size(), b.texts.size());
  for (std::size_t i = 0; i < a.texts.size(); ++i)
    EXPECT_EQ(std::make_tuple(a.texts[i].kind, a.texts[i].track, a.texts[i].text),
              std::make_tuple(b.texts[i].kind, b.texts[i].track, b.texts[i].text));
  ASSERT_EQ(a.lyrics.size(), b.lyrics.size());
  for (std::size_t i = 0; i < a.lyrics.size(); ++i)
    EXPECT_EQ(
        std::make_tuple(a.lyrics[i].micros, a.lyrics[i].newLine, a.lyrics[i].newParagraph, a.lyrics[i].text),
        std::make_tuple(b.lyrics[i].micros, b.lyrics[i].newLine, b.lyrics[i].newParagraph, b.lyrics[i].text));
  EXPECT_EQ(a.loop.startMicros, b.loop.startMicros);
  EXPECT_EQ(a.loop.endMicros, b.loop.endMicros);
  EXPECT_EQ(a.ports, b.ports);
  EXPECT_EQ(a.highestPort, b.highestPort);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) { return ReadWholeFile(path.string()); }

// Songs of the writer for what the seeds hold little of: port B, a
// Shift-JIS title and comments, an endless loop, a tempo change inside a
// note, notes held over the end of their track, user exclusives.
std::vector<std::vector<std::uint8_t>> WrittenSongs() {
  std::vector<std::vector<std::uint8_t>> songs;
  for (SongForm form : {SongForm::kRcp, SongForm::kG36}) {
    SongRecipe s;
    s.form = form;
    s.title = "\x89\xCC\x82\xCC\x8B\xC8";  // 歌の曲
    s.memo = {"first row", "\x83\x81\x83\x82"};
    s.user[0] = {"Reverb", {0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x01, 0x30, 0x80, 0x81, 0x84}};
    s.tracks.push_back(SongTrack{
        0x00,
        0,
        0,
        0,
        "A1",
        {Cmd(0xEC, 0, 5), Note(60, 48, 200), Cmd(0xE7, 0, 0x80, 10), Comment("\x89\xCC"), LoopStart(),
         Note(62, 24, 12), Cmd(0x90, 0, 0x11, 0x22), LoopEnd(0), Note(64, 12, 500), End()}});
    s.tracks.push_back(SongTrack{0x12,
                                 0,
                                 0,
                                 0,
                                 "B3",
                                 {Note(48, 12, 6), Note(48, 12, 30), Cmd(0xEB, 0, 7, 90),
                                  WithText(0x98, {0x7E, 0x7F, 0x09, 0x01}, 6), Note(50, 12, 6), End()}});
    s.tracks.push_back(
        SongTrack{0x09, 0x80, 0, 0, "drums", {Note(36, 6, 3), Note(38, 6, 3), Note(36, 6, 300)}});
    songs.push_back(WriteSong(s));
  }
  return songs;
}

TEST(RecomposerSong, MadeFromTheConversionItIsTheSongOfItsMidiFile) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> songs;
  for (const auto& entry : std::filesystem::directory_iterator(ORVELLA_RCP_SEEDS_DIR))
    if (entry.path().extension() != ".md")
      songs.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  int n = 0;
  for (auto& song : WrittenSongs()) songs.emplace_back("written " + std::to_string(++n), std::move(song));
  ASSERT_GE(songs.size(), 12u);
  for (const auto& [name, bytes] : songs) {
    for (bool markers : {false, true}) {
      SCOPED_TRACE(name + (markers ? ", endless loops marked" : ", loops unrolled"));
      const rcp::Conversion conversion = ConvertRecomposerSong(bytes, "", markers);
      const MidiSong direct = rcp::ToMidiSong(conversion);
      const MidiSong read = ParseMidiFile(rcp::WriteSmf(conversion));
      ASSERT_NO_FATAL_FAILURE(ExpectSameSong(direct, read));
      ASSERT_FALSE(direct.events.empty());
      const Piece a = Piece::FromSong(direct, 44100), b = Piece::FromSong(read, 44100);
      ExpectSameInfo(*a.info, *b.info);
    }
  }
}

TEST(RecomposerSong, DamagedAndHugeTimesGiveTheSameSongOrTheSameRefusal) {
  // The slowest tempo (16.7 s a beat) over 6,375 beats runs past the 24 hours a
  // piece may last: both ways refuse it alike.
  SongRecipe slow;
  slow.tempo = 1;
  slow.tracks.push_back(SongTrack{0x00, 0, 0, 0, "", {}});
  for (int i = 0; i < 1200; ++i) slow.tracks[0].events.push_back(Note(60, 255, 10));
  slow.tracks[0].events.push_back(End());
  const rcp::Conversion conversion = ConvertRecomposerSong(WriteSong(slow), "");
  auto kind = [](auto&& make) {
    try {
      make();
    } catch (const MediaError& e) {
      return std::string(e.what());
    }
    return std::string("played");
  };
  const std::string direct = kind([&] { rcp::ToMidiSong(conversion); });
  EXPECT_EQ(direct, kind([&] { ParseMidiFile(rcp::WriteSmf(conversion)); }));
  EXPECT_NE(direct.find("24 hours"), std::string::npos) << direct;
}

TEST(RecomposerSong, AConductorTrackFarOutOfOrderIsWrittenInTickOrder) {
  // Each key scan command puts a cue into the conductor track at its own
  // track's time, so two tracks of them leave it far out of order.
  SongRecipe s;
  for (int track = 0; track < 2; ++track) {
    s.tracks.push_back(SongTrack{static_cast<std::uint8_t>(track), 0, 0, 0, "", {}});
    for (int i = 0; i < 300; ++i) s.tracks.back().events.push_back(Cmd(0xE5, 3 + track, 1));
    s.tracks.back().events.push_back(Note(60, 10, 5));
    s.tracks.back().events.push_back(End());
  }
  const rcp::Conversion conversion = ConvertRecomposerSong(WriteSong(s), "");
  const std::vector<std::uint8_t> smf = rcp::WriteSmf(conversion);
  ExpectSameSong(rcp::ToMidiSong(conversion), ParseMidiFile(smf));
  // The conductor track's cue points (FF 07), walked by their delta times:
  // a cue written before an earlier one would need a negative delta.
  ASSERT_GT(smf.size(), 22u);
  std::size_t at = 22;  // past MThd and the first MTrk's header
  const std::size_t end = at + ((std::size_t{smf[18]} << 24) | (smf[19] << 16) | (smf[20] << 8) | smf[21]);
  std::uint64_t tick = 0, last = 0;
  int cues = 0;
  while (at < end) {
    std::uint64_t delta = 0;
    int bytes = 0;
    do delta = (delta << 7) | (smf[at] & 0x7F), ++bytes;
    while (smf[at++] & 0x80);
    ASSERT_LE(bytes, 4) << "a delta time out of order at byte " << at;
    tick += delta;
    ASSERT_EQ(smf[at], 0xFF);  // the conductor holds meta events only
    const std::uint8_t type = smf[at + 1];
    const std::size_t length = smf[at + 2];  // all shorter than 128 bytes
    if (type == 0x07) {
      ++cues;
      last = tick;
    }
    at += 3 + length;
  }
  EXPECT_EQ(cues, 600);
  EXPECT_EQ(last, 299u * 4);  // the second track's last cue
}

// Tracks made by hand, each case holding what the merge must get right:
// port changes, exclusives whose bodies lie in track order while they play
// in time order, texts of several tracks, ties between tracks and a note
// struck again; and what only a file's reading makes plain: an exclusive
// left open, an End of Track before a track's last events.
TEST(RecomposerSong, TracksMadeByHandAreTheSongOfTheirMidiFile) {
  using Bytes = std::vector<std::uint8_t>;
  auto conductor = [] {
    rcp::TickTrack t;
    t.Meta(0, 0x03, std::string("title"));
    t.Meta(0, 0x51, Bytes{0x07, 0xA1, 0x20});
    t.Meta(480, 0x51, Bytes{0x03, 0xD0, 0x90});
    t.Meta(960, 0x06, std::string("mark"));
    t.end = 1920;
    return t;
  };
  struct Case {
    const char* what;
    std::vector<rcp::TickTrack> tracks;
  };
  std::vector<Case> cases;
  {
    rcp::TickTrack one, two;
    one.Meta(0, 0x03, std::string("one"));
    one.Meta(0, 0x21, Bytes{1});
    one.Channel(0, 0x90, 60, 100);
    one.SysEx(100, Bytes{0xF0, 0x41, 0x10, 0x42, 0xF7});
    one.Channel(240, 0x90, 60, 0);
    one.Meta(240, 0x21, Bytes{0});
    one.Channel(240, 0xC0, 5);
    one.Meta(300, 0x05, std::string("la"));
    one.Channel(480, 0x90, 62, 90);
    one.end = 960;
    two.SysEx(0, Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    two.Channel(0, 0x91, 64, 80);
    two.Channel(0, 0x91, 64, 80);
    two.Meta(100, 0x01, std::string("two"));
    two.Channel(240, 0x91, 67, 70);
    two.Channel(480, 0x81, 64, 0x40);
    two.end = 500;
    cases.push_back({"ports, exclusives, texts and ties", {conductor(), one, two}});
  }
  {
    rcp::TickTrack open;
    open.SysEx(0, Bytes{0xF0, 0x41, 0x10});
    open.Channel(10, 0x90, 60, 100);
    open.SysEx(20, Bytes{0xF0, 0x43, 0xF7});
    open.Channel(30, 0x80, 60, 0);
    cases.push_back({"an exclusive left open", {conductor(), open}});
  }
  {
    rcp::TickTrack ended;
    ended.Channel(0, 0x90, 60, 100);
    ended.Meta(100, 0x2F, Bytes{});
    ended.Channel(200, 0x80, 60, 0);
    ended.end = 300;
    cases.push_back({"an End of Track before the last events", {conductor(), ended}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rcp::Conversion conversion;
    conversion.division = 480;
    conversion.tracks = c.tracks;
    ExpectSameSong(rcp::ToMidiSong(conversion), ParseMidiFile(rcp::WriteSmf(conversion)));
  }
}

}  // namespace
}  // namespace media::testing
