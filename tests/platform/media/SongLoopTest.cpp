// Songs' loops: each way of marking one, played with each loop setting, as
// the notes that reach the output and their times; then the odd cases and
// the hostile ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"
#include "platform/media/Piece.h"
#include "platform/media/Player.h"
#include "platform/media/SongLoop.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/RcpSong.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media {
namespace {

// A port-like output that keeps what it is sent.
class Recorder : public MidiOutput {
 public:
  void Send(const MidiEvent& e, const std::uint8_t*) override { events.push_back(e); }
  void SoundsOff() override {}
  void Reset(ResetKind) override {}
  int ActiveVoices() override { return 0; }
  std::vector<MidiEvent> events;
};

// At 120 beats per minute and 480 ticks a beat, a second is 960 ticks.
constexpr std::uint32_t kSecond = 960;

// A one-track file from events at absolute ticks (in order), ending at
// `endTick`.
std::vector<std::uint8_t> Smf(const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& events,
                              std::uint32_t endTick) {
  std::vector<std::uint8_t> t;
  std::uint32_t now = 0;
  auto event = [&](std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
    std::uint32_t delta = at - now;
    now = at;
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = static_cast<std::uint8_t>(delta & 0x7F);
    while (delta >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (delta & 0x7F));
    while (n > 0) t.push_back(buf[--n]);
    t.insert(t.end(), bytes.begin(), bytes.end());
  };
  for (const auto& [at, bytes] : events) event(at, bytes);
  event(endTick, {0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> smf = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                   0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) smf.push_back(static_cast<std::uint8_t>(t.size() >> shift));
  smf.insert(smf.end(), t.begin(), t.end());
  return smf;
}

std::vector<std::uint8_t> Text(std::uint8_t type, const std::string& s) {
  std::vector<std::uint8_t> v = {0xFF, type, static_cast<std::uint8_t>(s.size())};
  v.insert(v.end(), s.begin(), s.end());
  return v;
}

enum class Mark { kCc111, kMarker, kText, kEmidiSong, kEmidiTrack, kCc110 };

// A at 0; the loop from 1 s to 2 s holds B (1.0-1.3 s) and C (1.5 s, held
// to 2.5 s, across the loop's end); D at 2.5 s, the end at 3 s. Marked with
// CC 111 only, the loop runs to the end of the piece, which then is at 2 s
// (C ends there, D is left out).
std::vector<std::uint8_t> LoopSong(Mark mark) {
  std::vector<std::uint8_t> t;
  auto event = [&](std::uint32_t delta, std::vector<std::uint8_t> bytes) {
    std::uint8_t buf[5];  // the delta time, seven bits a byte
    int n = 0;
    buf[n++] = static_cast<std::uint8_t>(delta & 0x7F);
    while (delta >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (delta & 0x7F));
    while (n > 0) t.push_back(buf[--n]);
    t.insert(t.end(), bytes.begin(), bytes.end());
  };
  auto text = [](std::uint8_t type, const std::string& s) {
    std::vector<std::uint8_t> v = {0xFF, type, static_cast<std::uint8_t>(s.size())};
    v.insert(v.end(), s.begin(), s.end());
    return v;
  };
  event(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
  event(0, {0x90, 60, 100});
  event(kSecond / 2, {0x80, 60, 0});
  // The loop's start at 1 s.
  switch (mark) {
    case Mark::kCc111: event(kSecond / 2, {0xB0, 111, 0}); break;
    case Mark::kMarker: event(kSecond / 2, text(0x06, "loopStart")); break;
    case Mark::kText: event(kSecond / 2, text(0x01, " LOOPSTART ")); break;
    case Mark::kEmidiSong: event(kSecond / 2, {0xB0, 118, 0}); break;
    case Mark::kEmidiTrack: event(kSecond / 2, {0xB0, 116, 0}); break;
    case Mark::kCc110: event(kSecond / 2, {0xB0, 110, 0}); break;
  }
  // EMIDI files may hold CC 111 for their own use: no loop point then.
  if (mark == Mark::kEmidiSong || mark == Mark::kEmidiTrack) event(0, {0xB1, 111, 0});
  event(0, {0x90, 62, 100});
  event(kSecond * 3 / 10, {0x80, 62, 0});
  event(kSecond / 5, {0x90, 64, 100});  // 1.5 s
  // The loop's end at 2 s.
  switch (mark) {
    case Mark::kCc111: event(kSecond / 2, {0x80, 64, 0}); break;
    case Mark::kMarker: event(kSecond / 2, text(0x06, "loopEnd")); break;
    case Mark::kText: event(kSecond / 2, text(0x01, "loopend")); break;
    case Mark::kEmidiSong: event(kSecond / 2, {0xB0, 119, 0}); break;
    case Mark::kEmidiTrack: event(kSecond / 2, {0xB0, 117, 0}); break;
    case Mark::kCc110: event(kSecond / 2, {0xB0, 111, 0}); break;
  }
  if (mark != Mark::kCc111) {
    event(kSecond / 2, {0x80, 64, 0});
    event(0, {0x90, 67, 100});
    event(kSecond / 4, {0x80, 67, 0});
    event(kSecond / 4, {0xFF, 0x2F, 0x00});
  } else {
    event(0, {0xFF, 0x2F, 0x00});
  }
  std::vector<std::uint8_t> smf = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                   0,   0,   1,   0x01, 0xE0, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) smf.push_back(static_cast<std::uint8_t>(t.size() >> shift));
  smf.insert(smf.end(), t.begin(), t.end());
  return smf;
}

// The note-on times of each key in milliseconds, as the player sends them
// when driven by the clock up to `seconds`.
struct Played {
  std::map<int, std::vector<std::int64_t>> onsMs;
  std::int64_t lengthMs = 0;
  bool alternates = true;    // every key's notes alternate on and off
  std::vector<int> volumes;  // channel 0's CC 7 values in order
  bool ended = false;
};

Played Play(const std::vector<std::uint8_t>& bytes, LoopMode mode, int seconds) {
  MidiSong song;
  if (rcp::IsRecomposerSong(bytes))
    song = rcp::ToMidiSong(ConvertRecomposerSong(bytes, "", true));
  else
    song = ParseMidiFile(bytes);
  Piece piece = Piece::FromSong(std::move(song), 44100);
  piece.UnrollLoop(mode);
  Recorder out;
  Player player(44100);
  player.Load(std::move(piece), &out, ResetKind::kNone);
  player.Play();
  Played p;
  for (std::int64_t t = 0; t <= std::int64_t{seconds} * 1000000 && !p.ended; t += 10000)
    p.ended = player.Advance(t);
  p.lengthMs = player.Length() < 0 ? -1 : player.Length() * 1000 / 44100;
  std::map<int, bool> on;
  for (const MidiEvent& e : out.events) {
    const int type = e.status & 0xF0;
    if (type == 0x90) {
      p.onsMs[e.data1].push_back(e.micros / 1000);
      if (on[e.data1]) p.alternates = false;
      on[e.data1] = true;
    } else if (type == 0x80) {
      if (!on[e.data1]) p.alternates = false;
      on[e.data1] = false;
    } else if (e.status == 0xB0 && e.data1 == 7) {
      p.volumes.push_back(e.data2);
    }
  }
  return p;
}

std::vector<std::int64_t> Every(std::int64_t fromMs, std::int64_t toMs) {
  std::vector<std::int64_t> v;
  for (std::int64_t t = fromMs; t <= toMs; t += 1000) v.push_back(t);
  return v;
}

TEST(SongLoop, EachMarkingPlaysWithEachSetting) {
  const std::vector<std::pair<Mark, const char*>> marks = {{Mark::kCc111, "CC 111"},
                                                           {Mark::kMarker, "loopStart/loopEnd markers"},
                                                           {Mark::kText, "texts"},
                                                           {Mark::kEmidiSong, "EMIDI 118/119"},
                                                           {Mark::kEmidiTrack, "EMIDI 116/117"},
                                                           {Mark::kCc110, "CC 110/111"}};
  for (const auto& [mark, name] : marks) {
    SCOPED_TRACE(name);
    const auto song = LoopSong(mark);
    const LoopPoints loop = FindLoopPoints(ParseMidiFile(song));
    EXPECT_EQ(loop.startMicros, 1000000);
    EXPECT_EQ(loop.endMicros, 2000000);

    // Twice in all, then the section once more fading out over 5 s.
    Played twice = Play(song, LoopMode::kTwice, 20);
    EXPECT_TRUE(twice.ended);
    EXPECT_EQ(twice.lengthMs, 8000);
    EXPECT_EQ(twice.onsMs[60], (std::vector<std::int64_t>{0}));
    EXPECT_EQ(twice.onsMs[62], Every(1000, 7000));
    EXPECT_EQ(twice.onsMs[64], Every(1500, 7500));
    EXPECT_TRUE(twice.onsMs[67].empty());
    EXPECT_TRUE(twice.alternates);
    ASSERT_FALSE(twice.volumes.empty());
    EXPECT_EQ(twice.volumes.front(), 100);
    EXPECT_EQ(twice.volumes.back(), 0);
    EXPECT_TRUE(std::is_sorted(twice.volumes.rbegin(), twice.volumes.rend()));

    Played four = Play(song, LoopMode::kFourTimes, 20);
    EXPECT_EQ(four.lengthMs, 10000);
    EXPECT_EQ(four.onsMs[62], Every(1000, 9000));
    EXPECT_EQ(four.onsMs[64], Every(1500, 9500));
    EXPECT_TRUE(four.alternates);

    Played once = Play(song, LoopMode::kOnce, 20);
    EXPECT_TRUE(once.ended);
    EXPECT_EQ(once.onsMs[62], (std::vector<std::int64_t>{1000}));
    EXPECT_EQ(once.onsMs[64], (std::vector<std::int64_t>{1500}));
    EXPECT_EQ(once.onsMs[67],
              mark == Mark::kCc111 ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{2500});
    EXPECT_EQ(once.lengthMs, mark == Mark::kCc111 ? 2000 : 3000);
    EXPECT_TRUE(once.volumes.empty());

    // Forever: no end, no length, the section again and again.
    Played forever = Play(song, LoopMode::kForever, 20);
    EXPECT_FALSE(forever.ended);
    EXPECT_EQ(forever.lengthMs, -1);
    EXPECT_EQ(forever.onsMs[62], Every(1000, 20000));
    EXPECT_EQ(forever.onsMs[64], Every(1500, 19500));
    EXPECT_TRUE(forever.onsMs[67].empty());
    EXPECT_TRUE(forever.alternates);
  }
}

// A Recomposer song's endless loop is a real loop for the player: played
// once as written, then looped as the setting says (the converter still
// writes it twice).
TEST(SongLoop, RecomposerEndlessLoopIsARealLoop) {
  using namespace testing;
  TempFolder dir;
  SongRecipe s;  // time base 48 at 120 beats per minute: 48 steps are 0.5 s
  s.tracks.push_back(
      SongTrack(0, 0, 0, 0, "",
                {Note(60, 48, 24), LoopStart(), Note(62, 48, 24), LoopEnd(0), Note(64, 48, 24), End()}));
  const std::string path = dir.Write("song.rcp", WriteSong(s));
  MidiSong song = LoadSequencerFile(path);
  const LoopPoints loop = FindLoopPoints(song);
  EXPECT_EQ(loop.startMicros, 500000);
  EXPECT_EQ(loop.endMicros, 1000000);
  Played twice = Play(ReadWholeFile(path), LoopMode::kTwice, 20);
  std::vector<std::int64_t> halves;  // twice, then the 5 s fade from 1.5 s
  for (std::int64_t t = 500; t <= 6000; t += 500) halves.push_back(t);
  EXPECT_EQ(twice.onsMs[62], halves);
  EXPECT_TRUE(twice.onsMs[64].empty());
  Played once = Play(ReadWholeFile(path), LoopMode::kOnce, 20);
  EXPECT_EQ(once.onsMs[62], (std::vector<std::int64_t>{500}));
  EXPECT_EQ(once.onsMs[64], (std::vector<std::int64_t>{1000}));
  // The converter's file: the loop unrolled twice, no markers.
  MidiSong converted = rcp::ToMidiSong(ConvertRecomposerSong(WriteSong(s), ""));
  EXPECT_FALSE(FindLoopPoints(converted).Present());
}

// The odd cases, each with its defined loop (in ms; -1: none). Notes at
// 0.2 s, 1.2 s and 2.2 s; the piece ends at 3 s.
TEST(SongLoop, OddCasesHaveTheirDefinedLoop) {
  using Events = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
  const std::uint32_t s = kSecond;
  auto with = [&](Events marks) {
    Events e = {{s / 5, {0x90, 60, 100}},      {s / 5 + 10, {0x80, 60, 0}},
                {s * 6 / 5, {0x90, 62, 100}},  {s * 6 / 5 + 10, {0x80, 62, 0}},
                {s * 11 / 5, {0x90, 64, 100}}, {s * 11 / 5 + 10, {0x80, 64, 0}}};
    e.insert(e.end(), marks.begin(), marks.end());
    std::stable_sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return Smf(e, 3 * s);
  };
  struct Row {
    const char* what;
    std::vector<std::uint8_t> song;
    std::int64_t startMs, endMs;
  };
  const Row rows[] = {
      {"a start without an end loops to the end", with({{s, Text(0x06, "loopStart")}}), 1000, 3000},
      {"an end before the start is passed over",
       with({{s / 2, Text(0x06, "loopEnd")}, {s, Text(0x06, "loopStart")}}), 1000, 3000},
      {"an end without a start is no loop", with({{s, Text(0x06, "loopEnd")}}), -1, -1},
      {"a loop inside a loop: the outer start, the first end",
       with({{s, Text(0x06, "loopStart")},
             {s * 11 / 10, Text(0x06, "loopStart")},
             {s * 3 / 2, Text(0x06, "loopEnd")},
             {s * 5 / 2, Text(0x06, "loopEnd")}}),
       1000, 1500},
      {"a loop point at the very end plays once", with({{3 * s, {0xB0, 111, 0}}}), -1, -1},
      {"a loop of no length plays once", with({{s, Text(0x06, "loopStart")}, {s, Text(0x06, "loopEnd")}}), -1,
       -1},
      {"a loop without a note plays once", with({{s * 5 / 2, {0xB0, 111, 0}}}), -1, -1},
      {"CC 111 before CC 110 is no end",
       with({{s / 2, {0xB0, 111, 0}}, {s, {0xB0, 110, 0}}, {s * 2, {0xB0, 111, 0}}}), 1000, 2000},
      {"markers win over controllers",
       with({{s / 2, {0xB0, 111, 0}}, {s, Text(0x06, "loopstart")}, {s * 2, Text(0x06, "LoopEnd")}}), 1000,
       2000},
  };
  for (const Row& row : rows) {
    const LoopPoints loop = FindLoopPoints(ParseMidiFile(row.song));
    EXPECT_EQ(loop.startMicros < 0 ? -1 : loop.startMicros / 1000, row.startMs) << row.what;
    EXPECT_EQ(loop.endMicros < 0 ? -1 : loop.endMicros / 1000, row.endMs) << row.what;
  }
}

// Hostile loops stay bounded: 10,000 markers take the first pair; a loop of
// 50 ms packed with notes, whose fade would repeat it a hundred times, is
// unrolled only as far as the budget allows, or plays once.
TEST(SongLoop, HostileLoopsAreBounded) {
  using Events = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
  Events many;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    many.push_back({i * 200, Text(0x06, "loopStart")});
    many.push_back({i * 200 + 1, {0x90, 60, 100}});
    many.push_back({i * 200 + 2, {0x80, 60, 0}});
    many.push_back({i * 200 + 150, Text(0x06, "loopEnd")});
  }
  const auto start = std::chrono::steady_clock::now();
  Piece piece = Piece::FromSong(ParseMidiFile(Smf(many, 1000000)), 44100);
  EXPECT_EQ(piece.info->loop.startMicros, 0);
  EXPECT_EQ(piece.info->loop.endMicros, 150 * 1000000 / kSecond);
  piece.UnrollLoop(LoopMode::kFourTimes);
  EXPECT_TRUE(piece.loop.active);
  EXPECT_EQ(piece.song.lengthMicros, 4 * 156250 + kLoopFadeMicros);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  Events dense;
  for (std::uint32_t i = 0; i < 60000; ++i) {
    dense.push_back({0, {0x90, static_cast<std::uint8_t>(i % 128), 100}});
    dense.push_back({0, {0x80, static_cast<std::uint8_t>(i % 128), 0}});
  }
  dense.insert(dense.begin(), {0, {0xB0, 111, 0}});
  Piece packed = Piece::FromSong(ParseMidiFile(Smf(dense, 50)), 44100);  // 52 ms
  ASSERT_TRUE(packed.info->loop.Present());
  packed.UnrollLoop(LoopMode::kFourTimes);
  EXPECT_LE(packed.song.events.size(), 8'000'000u);
}

}  // namespace
}  // namespace media
