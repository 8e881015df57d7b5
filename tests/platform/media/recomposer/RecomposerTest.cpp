// Recomposer songs written by the test writer, converted, and checked event
// by event: times in ticks, channels, keys, velocities, exclusive bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "platform/media/recomposer/RcpControl.h"
#include "platform/media/recomposer/RcpConvert.h"
#include "platform/media/recomposer/RcpFlatten.h"
#include "platform/media/recomposer/RcpSmf.h"
#include "platform/media/recomposer/RcpSong.h"
#include "platform/media/recomposer/Recomposer.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media::testing {
namespace {

using rcp::Conversion;
using rcp::TickTrack;
using Lines = std::vector<std::string>;

Conversion Convert(const SongRecipe& recipe) { return rcp::Convert(rcp::ReadSong(WriteSong(recipe))); }

std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char buf[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
    s += buf;
  }
  return s;
}

// A track's events in time order, one line each: "tick bytes". Meta events
// read "tick FF type data"; the track name and port events are left out
// unless `all`.
Lines Dump(const TickTrack& t, bool all = false) {
  std::vector<std::size_t> order(t.events.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return t.events[a].tick < t.events[b].tick; });
  Lines out;
  for (std::size_t i : order) {
    const rcp::TickEvent& e = t.events[i];
    std::string bytes;
    if (e.status == 0xFF) {
      if (!all && (e.data1 == 0x03 || e.data1 == 0x21)) continue;
      std::uint8_t head[2] = {0xFF, e.data1};
      bytes = Hex(head, 2) + (e.length ? " " + Hex(t.pool.data() + e.offset, e.length) : "");
    } else if (e.status == 0xF0) {
      bytes = "F0 " + Hex(t.pool.data() + e.offset, e.length);
    } else {
      std::uint8_t m[3] = {e.status, e.data1, e.data2};
      int type = e.status & 0xF0;
      bytes = Hex(m, type == 0xC0 || type == 0xD0 ? 2 : 3);
    }
    out.push_back(std::to_string(e.tick) + " " + bytes);
  }
  return out;
}

// Text as the hex of its bytes, for meta events in expectations.
std::string HexText(const std::string& s) {
  return Hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

SongRecipe OneTrack(SongForm form, std::vector<Ev> events, std::uint8_t channel = 0) {
  SongRecipe s;
  s.form = form;
  SongTrack t;
  t.channel = channel;
  t.events = std::move(events);
  s.tracks.push_back(t);
  return s;
}

}  // namespace

// Rows print as their names, not as their bytes (beside the type, where
// gtest looks).
void PrintTo(SongForm form, std::ostream* out) { *out << (form == SongForm::kRcp ? "RCP" : "G36"); }

namespace {

class BothForms : public ::testing::TestWithParam<SongForm> {};
INSTANTIATE_TEST_SUITE_P(Rcp, BothForms, ::testing::Values(SongForm::kRcp, SongForm::kG36),
                         [](const auto& info) { return info.param == SongForm::kRcp ? "RCP" : "G36"; });

TEST_P(BothForms, NotesSoundForTheirGateAndRestsTakeTheirStep) {
  Conversion c = Convert(OneTrack(GetParam(), {
                                                  Note(60, 48, 24, 100),  // staccato
                                                  Note(62, 48, 0, 100),   // gate 0: a rest
                                                  Note(64, 48, 48, 90),   // legato into the next
                                                  Note(65, 24, 72, 80),   // sounds past later notes
                                                  Note(67, 48, 12, 0),    // velocity 0: a rest
                                                  Note(60, 48, 96),
                                                  Note(60, 48, 30),  // same key again: a tie
                                                  End(),
                                              }));
  ASSERT_EQ(c.tracks.size(), 2u);
  EXPECT_EQ(Dump(c.tracks[1]), (Lines{"0 90 3C 64", "24 90 3C 00", "96 90 40 5A", "144 90 40 00",
                                      "144 90 41 50", "216 90 41 00", "216 90 3C 64", "294 90 3C 00"}));
  EXPECT_EQ(c.tracks[1].end, 312);
  EXPECT_EQ(c.division, 48);
}

TEST(Recomposer, WideStepsAndGatesOfTheG36Form) {
  Conversion c = Convert(OneTrack(SongForm::kG36, {Note(60, 1000, 700), Note(62, 300, 300), End()}));
  EXPECT_EQ(Dump(c.tracks[1]), (Lines{"0 90 3C 64", "700 90 3C 00", "1000 90 3E 64", "1300 90 3E 00"}));
}

TEST_P(BothForms, LoopsUnrollNestedAndEndlessOnesPlayTwice) {
  Conversion c = Convert(OneTrack(GetParam(), {
                                                  LoopStart(),
                                                  Note(60, 10, 5),
                                                  LoopStart(),
                                                  Note(62, 10, 5),
                                                  LoopEnd(2),  // inner: twice
                                                  LoopEnd(3),  // outer: three times
                                                  LoopEnd(4),  // no loop open: skipped
                                                  LoopStart(),
                                                  Note(64, 20, 5),
                                                  LoopEnd(0),  // endless: twice
                                                  End(),
                                              }));
  Lines expected;
  int t = 0;
  for (int outer = 0; outer < 3; ++outer) {
    expected.push_back(std::to_string(t) + " 90 3C 64");
    expected.push_back(std::to_string(t + 5) + " 90 3C 00");
    t += 10;
    for (int inner = 0; inner < 2; ++inner, t += 10) {
      expected.push_back(std::to_string(t) + " 90 3E 64");
      expected.push_back(std::to_string(t + 5) + " 90 3E 00");
    }
  }
  for (int i = 0; i < 2; ++i, t += 20) {
    expected.push_back(std::to_string(t) + " 90 40 64");
    expected.push_back(std::to_string(t + 5) + " 90 40 00");
  }
  EXPECT_EQ(Dump(c.tracks[1]), expected);
}

TEST(Recomposer, LoopsNestedDeeperThanFiveCloseTheOuterOnes) {
  // Seven loops of two around one note: the sixth and seventh starts are
  // ignored, their ends close outer loops, so the note plays 2^5 times.
  std::vector<Ev> ev;
  for (int i = 0; i < 7; ++i) ev.push_back(LoopStart());
  ev.push_back(Note(60, 4, 2));
  for (int i = 0; i < 7; ++i) ev.push_back(LoopEnd(2));
  ev.push_back(End());
  Conversion c = Convert(OneTrack(SongForm::kRcp, ev));
  EXPECT_EQ(Dump(c.tracks[1]).size(), 2u * 32);
}

TEST(Recomposer, AHugeRepeatCountOfALongLoopIsCutToTwo) {
  // An inner loop of 4 beats times 255 is kept; around it, another 255 would
  // make over 4000 beats and is cut to 2.
  SongRecipe s = OneTrack(SongForm::kRcp,
                          {LoopStart(), LoopStart(), Note(60, 192, 10), LoopEnd(255), LoopEnd(255), End()});
  Conversion c = Convert(s);
  EXPECT_EQ(Dump(c.tracks[1]).size(), 2u * 255 * 2);
  EXPECT_EQ(c.tracks[1].end, 192 * 255 * 2);
}

TEST(Recomposer, AFaultRepeatedByLoopsIsWarnedOnce) {
  // Loop starts beyond the nesting limit inside loops of 255: millions of
  // ignored starts, one warning.
  std::vector<Ev> ev;
  for (int i = 0; i < 5; ++i) ev.push_back(LoopStart());
  for (int i = 0; i < 3; ++i) ev.push_back(LoopStart());
  ev.push_back(Cmd(0xEB, 0, 7, 100));
  for (int i = 0; i < 5; ++i) ev.push_back(LoopEnd(255));
  ev.push_back(Note(60, 48, 24));
  ev.push_back(End());
  Conversion c = Convert(OneTrack(SongForm::kRcp, ev));
  EXPECT_LE(c.warnings.size(), 4u);
  EXPECT_EQ(
      std::count(c.warnings.begin(), c.warnings.end(), "loops nested too deeply; a loop start is ignored"),
      1);
}

TEST(Recomposer, LoopsThatTakeNoTimeEndWithinTheBudget) {
  // 65535^3 plays of one controller event: far more than memory holds. The
  // unrolling stops at its budget and the song still converts.
  std::vector<Ev> ev;
  for (int i = 0; i < 3; ++i) ev.push_back(LoopStart());
  ev.push_back(Cmd(0xEB, 0, 7, 100));
  for (int i = 0; i < 3; ++i) ev.push_back(LoopEnd(65535));
  ev.push_back(Note(60, 48, 24));
  ev.push_back(End());
  Conversion c = Convert(OneTrack(SongForm::kG36, ev));
  ASSERT_EQ(c.tracks.size(), 2u);
  EXPECT_LE(c.tracks[1].events.size(), rcp::FlattenBudget{}.events + 8);
  EXPECT_TRUE(std::any_of(c.warnings.begin(), c.warnings.end(), [](const std::string& w) {
    return w.find("too many events") != std::string::npos;
  }));
}

// A first track whose loops would take the whole budget leaves the other
// tracks their parts: all 17 after it still play their notes, and the
// warning names the track cut short.
TEST(Recomposer, TheBudgetIsSharedFairlyAmongTracks) {
  SongRecipe s = OneTrack(SongForm::kG36, {});
  s.tracks.clear();
  SongTrack bomb;
  for (int i = 0; i < 3; ++i) bomb.events.push_back(LoopStart());
  bomb.events.push_back(Cmd(0xEB, 0, 7, 100));
  for (int i = 0; i < 3; ++i) bomb.events.push_back(LoopEnd(65535));
  bomb.events.push_back(End());
  s.tracks.push_back(bomb);
  for (int k = 0; k < 17; ++k) {
    SongTrack t;
    t.channel = static_cast<std::uint8_t>(k % 16);
    // A few hundred notes through a loop: well within a track's part.
    t.events = {LoopStart(), Note(static_cast<std::uint8_t>(40 + k), 12, 6), LoopEnd(200), End()};
    s.tracks.push_back(t);
  }
  Conversion c = Convert(s);
  ASSERT_EQ(c.tracks.size(), 1u + 18u);
  for (std::size_t k = 2; k < c.tracks.size(); ++k)
    EXPECT_EQ(Dump(c.tracks[k]).size(), 2u * 200) << "track " << k << " lost notes";
  EXPECT_GT(c.tracks[1].events.size(), rcp::FlattenBudget{}.events / 20) << "the first track got too little";
  EXPECT_LE(c.tracks[1].events.size(), rcp::FlattenBudget{}.events + 8);
  const auto cut = std::find_if(c.warnings.begin(), c.warnings.end(), [](const std::string& w) {
    return w.find("too many events") != std::string::npos;
  });
  ASSERT_NE(cut, c.warnings.end());
  EXPECT_TRUE(cut->ends_with("cut short in track 1")) << *cut;
}

TEST_P(BothForms, SameMeasureReplaysTheMeasureItPointsAt) {
  Conversion c = Convert(OneTrack(GetParam(), {
                                                  Note(60, 24, 12),
                                                  Note(62, 24, 12),
                                                  MeasureEnd(),  // measure 0
                                                  Note(64, 48, 12),
                                                  MeasureEnd(),       // measure 1
                                                  SameMeasure(0, 0),  // measure 0 again
                                                  SameMeasure(5, 2),  // points at a reference: followed
                                                  SameMeasure(7, 4),  // points at itself: an empty measure
                                                  Note(67, 48, 12),
                                                  End(),
                                              }));
  EXPECT_EQ(Dump(c.tracks[1]),
            (Lines{"0 90 3C 64", "12 90 3C 00", "24 90 3E 64", "36 90 3E 00", "48 90 40 64", "60 90 40 00",
                   "96 90 3C 64", "108 90 3C 00", "120 90 3E 64", "132 90 3E 00", "144 90 3C 64",
                   "156 90 3C 00", "168 90 3E 64", "180 90 3E 00", "192 90 43 64", "204 90 43 00"}));
}

TEST(Recomposer, SameMeasureOutsideTheTrackLeavesTheMeasureEmpty) {
  SongRecipe s =
      OneTrack(SongForm::kRcp, {Note(60, 24, 12), MeasureEnd(), SameMeasure(0), Note(62, 24, 12), End()});
  std::vector<std::uint8_t> bytes = WriteSong(s);
  // The reference's offset (bytes 2-3 of the FC record) now points far past the end.
  const std::size_t fc = 0x586 + 44 + 2 * 4;
  ASSERT_EQ(bytes[fc], 0xFC);
  bytes[fc + 3] = 0x40;
  Conversion c = rcp::Convert(rcp::ReadSong(bytes));
  EXPECT_EQ(Dump(c.tracks[1]), (Lines{"0 90 3C 64", "12 90 3C 00", "24 90 3E 64", "36 90 3E 00"}));
}

TEST_P(BothForms, UserExclusiveSubstitutesParametersChannelAndChecksum) {
  SongRecipe s = OneTrack(GetParam(),
                          {
                              Cmd(0x90, 10, 0x11, 0x22),  // user exclusive 1
                              Cmd(0x91, 10, 0x05, 0x06),  // uses the channel
                              Cmd(0x90, 10, 0x80, 0x00),  // a parameter above 127: ignored
                              Cmd(0x92, 10, 1, 2),        // a byte 85 in its pattern: dropped
                              Cmd(0x93, 10, 1, 2),        // empty pattern: the name only
                              Cmd(0xE6, 10, 0),           // channel off
                              Cmd(0x91, 10, 1, 2),        // needs the channel: dropped
                              Cmd(0x90, 10, 1, 2),        // needs none: sent
                              End(),
                          },
                          0x03);
  s.user[0] = {"  Reverb ", {0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x01, 0x30, 0x80, 0x81, 0x84}};
  s.user[1] = {"Chan", {0x43, 0x82, 0x80, 0x81}};
  s.user[2] = {"Bad", {0x41, 0x85, 0x00}};
  s.user[3] = {"Empty", {}};
  Conversion c = Convert(s);
  const std::string reverb = "FF 01 " + HexText("Reverb");
  // 40 01 30 11 22: the sum 0xA4 gives the checksum 0x5C; 40 01 30 01 02 gives 0x0C.
  EXPECT_EQ(Dump(c.tracks[1]),
            (Lines{"0 " + reverb, "0 F0 41 10 42 12 40 01 30 11 22 5C F7", "10 FF 01 " + HexText("Chan"),
                   "10 F0 43 03 05 06 F7", "30 FF 01 " + HexText("Bad"), "40 FF 01 " + HexText("Empty"),
                   "60 FF 01 " + HexText("Chan"), "70 " + reverb, "70 F0 41 10 42 12 40 01 30 01 02 0C F7"}));
}

TEST_P(BothForms, TrackExclusiveCarriesItsBodyInContinuationRecords) {
  // The body of a real song's track exclusive: the checksum covers 00 00 03 00.
  Conversion c = Convert(OneTrack(
      GetParam(), {WithText(0x98, {0x41, 0x10, 0x42, 0x12, 0x83, 0x00, 0x00, 0x03, 0x00, 0x84}, 12),
                   WithText(0x98, {0x7E, 0x80, 0x81, 0x7F}, 12, 0x01, 0x02),  // parameters substituted
                   Cmd(0x98, 12), Note(60, 12, 6), End()}));
  EXPECT_EQ(Dump(c.tracks[1]), (Lines{"0 F0 41 10 42 12 00 00 03 00 7D F7", "12 F0 7E 01 02 7F F7",
                                      "36 90 3C 64", "42 90 3C 00"}));
}

TEST(Recomposer, RolandAndYamahaParameterCommandsKeepTheirRegisters) {
  Conversion c = Convert(OneTrack(SongForm::kRcp,
                                  {
                                      Cmd(0xDE, 1, 0x01, 0x02),  // defaults: 10 16, base 00 10
                                      Cmd(0xDF, 1, 0x11, 0x42),  // device 11, model 42
                                      Cmd(0xDD, 1, 0x40, 0x01),  // base 40 01
                                      Cmd(0xDE, 1, 0x30, 0x04),
                                      Cmd(0xD2, 1, 0x05, 0x06),  // Yamaha defaults 10 4C 00 00
                                      Cmd(0xD1, 1, 0x12, 0x4B),
                                      Cmd(0xD0, 1, 0x02, 0x01),
                                      Cmd(0xD3, 1, 0x40, 0x7F),  // without checksum
                                      Cmd(0xC1, 1, 0x85, 0x7F),  // DX parameter 133
                                      Cmd(0xC5, 1, 0x02, 0x5A),  // value as two nibbles
                                      Cmd(0xDC, 1, 0x03, 0x04),
                                      End(),
                                  },
                                  0x02));
  EXPECT_EQ(Dump(c.tracks[1]),
            (Lines{"0 F0 41 10 16 12 00 10 01 02 6D F7", "3 F0 41 11 42 12 40 01 30 04 0B F7",
                   "4 F0 43 10 4C 00 00 05 06 75 F7", "7 F0 43 12 4B 02 01 40 7F F7",
                   "8 F0 43 12 01 05 7F F7", "9 F0 43 12 15 02 0A 05 F7", "10 F0 41 32 02 03 04 F7"}));
}

// The tempo events of the conductor track.
Lines Tempi(const Conversion& c) {
  Lines tempo;
  for (const std::string& line : Dump(c.tracks[0]))
    if (line.find(" FF 51 ") != std::string::npos) tempo.push_back(line);
  return tempo;
}

TEST_P(BothForms, TempoChangesImmediatelyAndGradually) {
  // 120 beats per minute; at 0 twice as fast (240), one beat later a gradual
  // change to half the header's tempo (60) over 135 steps of 1/48 beat:
  // every second step, so at time base 96 every fourth tick.
  for (int timeBase : {48, 96}) {
    SCOPED_TRACE(timeBase);
    const int beat = timeBase;
    SongRecipe s = OneTrack(GetParam(), {Cmd(0xE7, static_cast<unsigned>(beat), 0x80, 0x00),
                                         Cmd(0xE7, 240, 0x20, 0x10), Note(60, 240, 24), End()});
    s.timeBase = timeBase;
    Lines tempo = Tempi(Convert(s));
    const int step = timeBase / 24;
    ASSERT_EQ(tempo.size(), 2u + 67 + 1);
    EXPECT_EQ(tempo[0], "0 FF 51 07 A1 20");                                               // the header's 120
    EXPECT_EQ(tempo[1], "0 FF 51 03 D0 90");                                               // 240
    EXPECT_EQ(tempo[2], std::to_string(beat + step) + " FF 51 03 DC EC");                  // 237
    EXPECT_EQ(tempo[68], std::to_string(beat + 67 * step) + " FF 51 0F 02 36");            // 61
    EXPECT_EQ(tempo[69], std::to_string(beat + 135 * timeBase / 48) + " FF 51 0F 42 40");  // 60
  }
}

TEST(Recomposer, TempoChangesOnlyWithinTheSong) {
  // A later change cancels the rest of a gradual one; a change at the end of
  // the longest track is never applied.
  SongRecipe s = OneTrack(SongForm::kRcp, {Cmd(0xE7, 10, 0x20, 0x10), Cmd(0xE7, 10, 0x40, 0x00),
                                           Note(60, 20, 10), Cmd(0xE7, 0, 0x80, 0x00), End()});
  EXPECT_EQ(Tempi(Convert(s)), (Lines{"0 FF 51 07 A1 20", "2 FF 51 07 B1 89", "4 FF 51 07 C2 3A",
                                      "6 FF 51 07 D3 34", "8 FF 51 07 E4 79", "10 FF 51 07 A1 20"}));
}

TEST(Recomposer, TempoIsOneForTheWholeSong) {
  // Track 1 doubles the tempo at 0 (240); one beat later track 2 starts a
  // gradual change to 60 over 135 steps: it starts from the song's 240, not
  // from the header's 120 that track 2 itself last set.
  SongRecipe s;
  s.tracks.push_back(SongTrack(0, 0, 0, 0, "A", {Cmd(0xE7, 0, 0x80, 0x00), Note(60, 200, 10), End()}));
  s.tracks.push_back(SongTrack(1, 0, 0, 0, "B", {Note(62, 48, 10), Cmd(0xE7, 0, 0x20, 0x10), End()}));
  Lines tempo = Tempi(Convert(s));
  ASSERT_EQ(tempo.size(), 2u + 67 + 1);
  EXPECT_EQ(tempo[1], "0 FF 51 03 D0 90");     // 240
  EXPECT_EQ(tempo[2], "50 FF 51 03 DC EC");    // 237: 240 less 2/135 of the way to 60
  EXPECT_EQ(tempo[3], "52 FF 51 03 E9 9A");    // 234
  EXPECT_EQ(tempo[69], "183 FF 51 0F 42 40");  // 60

  // Track 1 changes gradually from 120 to 60; at tick 20 track 2 sets 120 at
  // once, which ends the gradual change there.
  s.tracks[0].events = {Cmd(0xE7, 0, 0x20, 0x10), Note(60, 300, 10), End()};
  s.tracks[1].events = {Note(62, 20, 10), Cmd(0xE7, 0, 0x40, 0x00), End()};
  EXPECT_EQ(Tempi(Convert(s)),
            (Lines{"0 FF 51 07 A1 20", "2 FF 51 07 B1 89", "4 FF 51 07 C2 3A", "6 FF 51 07 D3 34",
                   "8 FF 51 07 E4 79", "10 FF 51 07 F6 0B", "12 FF 51 08 07 EB", "14 FF 51 08 1A 1D",
                   "16 FF 51 08 2C A2", "20 FF 51 07 A1 20"}));
}

TEST(Recomposer, TempoIsAtLeastOneBeatPerMinuteAndFitsItsEvent) {
  // 30 x 1/64 truncates to 0 beats per minute; a header tempo of 0 is taken
  // for 1. A tempo event holds at most 0xFFFFFF µs per beat.
  SongRecipe s = OneTrack(SongForm::kRcp, {Cmd(0xE7, 0, 0x01, 0x00), Note(60, 48, 24), End()});
  s.tempo = 30;
  EXPECT_EQ(Tempi(Convert(s)), (Lines{"0 FF 51 1E 84 80", "0 FF 51 FF FF FF"}));
  s.tempo = 0;
  Conversion c = Convert(s);
  EXPECT_EQ(Tempi(c), (Lines{"0 FF 51 FF FF FF"}));
  EXPECT_NO_THROW(rcp::ToMidiSong(c));
}

TEST_P(BothForms, KeyShiftAndPlayBiasTransposeAllButRhythmTracks) {
  SongRecipe s;
  s.form = GetParam();
  s.playBias = 3;
  s.tracks.push_back(SongTrack{0, 0x7E, 0, 0, "melody", {Note(60, 48, 24), Note(126, 48, 24), End()}});
  s.tracks.push_back(SongTrack{9, 0x80, 0, 0, "drums", {Note(60, 48, 24), Note(126, 48, 24), End()}});
  s.tracks.push_back(SongTrack{1, 0x0C, 0, 0, "octave", {Note(60, 48, 24), Note(120, 48, 24), End()}});
  Conversion c = Convert(s);
  ASSERT_EQ(c.tracks.size(), 4u);
  EXPECT_EQ(Dump(c.tracks[1]), (Lines{"0 90 3D 64", "24 90 3D 00", "48 90 7F 64", "72 90 7F 00"}));
  EXPECT_EQ(Dump(c.tracks[2]), (Lines{"0 99 3C 64", "24 99 3C 00", "48 99 7E 64", "72 99 7E 00"}));
  EXPECT_EQ(Dump(c.tracks[3]), (Lines{"0 91 4B 64", "24 91 4B 00"}));  // 120 + 15 is out of range
}

TEST_P(BothForms, ChannelChangesPortsAndChannelOff) {
  SongRecipe s;
  s.form = GetParam();
  s.tracks.push_back(SongTrack{0x00,
                               0,
                               0,
                               0,
                               "A1",
                               {Note(60, 10, 40),                   // sounds over the changes
                                Cmd(0xE6, 10, 3),                   // channel 3
                                Note(62, 10, 5), Cmd(0xE6, 10, 0),  // off: no notes, no controls
                                Note(64, 10, 5), Cmd(0xEB, 10, 7, 1), Cmd(0xE6, 10, 18),  // port B, channel 2
                                Note(65, 10, 5), End()}});
  s.tracks.push_back(
      SongTrack{0x80, 0, 0, 0, "off", {Note(60, 10, 5), WithText(0x98, {0x7E, 0x7F}, 10), End()}});
  s.tracks.push_back(SongTrack{0x13, 0, 0, 0, "B4", {Note(60, 10, 5), End()}});
  Conversion c = Convert(s);
  ASSERT_EQ(c.tracks.size(), 4u);
  EXPECT_EQ(Dump(c.tracks[1], true),
            (Lines{"0 FF 03 " + HexText("A1"), "0 FF 21 00", "0 90 3C 64", "20 92 3E 64", "25 92 3E 00",
                   "40 90 3C 00", "60 FF 21 01", "70 91 41 64", "75 91 41 00"}));
  EXPECT_EQ(Dump(c.tracks[2], true), (Lines{"0 FF 03 " + HexText("off"), "0 FF 21 00", "10 F0 7E 7F F7"}));
  EXPECT_EQ(Dump(c.tracks[3], true),
            (Lines{"0 FF 03 " + HexText("B4"), "0 FF 21 01", "0 93 3C 64", "5 93 3C 00"}));
}

TEST(Recomposer, ChannelCodeGivesPortAndChannelWhenPortsDiffer) {
  SongRecipe s;
  s.user[0] = {"", {0x41, 0x82}};
  s.tracks.push_back(SongTrack{0x13, 0, 0, 0, "", {Cmd(0x90, 10, 0, 0), End()}});
  s.tracks.push_back(SongTrack{0x00, 0, 0, 0, "", {Cmd(0x90, 10, 0, 0), End()}});
  Conversion c = Convert(s);
  EXPECT_EQ(Dump(c.tracks[1]).back(), "0 F0 41 13 F7");
  EXPECT_EQ(Dump(c.tracks[2]).back(), "0 F0 41 00 F7");
}

TEST_P(BothForms, CommentsAndTrackNamesAreTrimmedText) {
  SongRecipe s = OneTrack(GetParam(), {Comment(" System Mode Set  "), Note(60, 12, 6), End()});
  s.tracks[0].name = "  Piano";
  Conversion c = Convert(s);
  EXPECT_EQ(Dump(c.tracks[1], true),
            (Lines{"0 FF 03 " + HexText("Piano"), "0 FF 01 " + HexText("System Mode Set"), "0 90 3C 64",
                   "6 90 3C 00"}));
}

TEST_P(BothForms, ConductorTrackCarriesTitleMemoSignaturesAndCues) {
  SongRecipe s = OneTrack(GetParam(), {
                                          Note(60, 48, 24),
                                          Note(60, 48, 24),
                                          Note(60, 48, 24),
                                          MeasureEnd(),     // 3/4
                                          Cmd(0xF5, 0x19),  // key change: 1 flat, minor
                                          Note(60, 48, 24),
                                          Note(60, 48, 24),
                                          MeasureEnd(),                                // 2/4
                                          WithText(0x99, {'p', 'l', 'a', 'y'}, 0, 1),  // RUN: play
                                          Cmd(0xE5, 0, 23),                            // key scan
                                          Note(60, 48, 24),
                                          End(),
                                      });
  s.title = " My Song ";
  s.memo = {"first row"};
  s.key = 0x1E;  // six flats, minor
  s.numerator = 3;
  const int row = GetParam() == SongForm::kRcp ? 28 : 30;
  Conversion c = Convert(s);
  Lines expected = {"0 FF 03 " + HexText("My Song"),
                    "0 FF 01 " + HexText("first row" + std::string(row - 9, ' '))};
  for (int i = 1; i < 12; ++i) expected.push_back("0 FF 01 " + HexText(std::string(row, ' ')));
  Lines rest = {"0 FF 58 04 02 18 08",  // a 3/4 header still starts in 4/4
                "0 FF 59 FA 01",
                "0 FF 51 07 A1 20",
                "0 FF 58 03 02 18 08",
                "144 FF 58 02 02 18 08",
                "144 FF 59 FF 01",
                "240 FF 58 01 02 18 08",
                "240 FF 07 " + HexText("RUN: play"),
                "240 FF 07 " + HexText("KeyScan: Stop playing")};
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(Dump(c.tracks[0], true), expected);
  EXPECT_EQ(c.tracks[0].end, 288);
}

TEST(Recomposer, StepShiftMovesTracksAndOldFilesReadItUnsigned) {
  // With a track count the byte is signed; old files without one store it
  // unsigned when any value is out of the signed range -99..99.
  for (int count : {18, 0}) {
    SongRecipe s;
    s.trackCount = count;
    s.tracks.push_back(SongTrack{0, 0, 0x70, 0, "", {Note(60, 10, 5), End()}});
    s.tracks.push_back(SongTrack{0, 0, 0xF0, 0, "", {Note(62, 10, 5), End()}});
    s.tracks.push_back(SongTrack{0, 0, 0xFF, 0, "", {Cmd(0xE7, 0, 0x80), Note(64, 10, 5), End()}});
    Conversion c = Convert(s);
    SCOPED_TRACE(count);
    EXPECT_EQ(Dump(c.tracks[1])[0], "112 90 3C 64");
    if (count == 18) {
      EXPECT_EQ(Dump(c.tracks[2])[0], "0 90 3E 64");  // -16: clamped to 0
      EXPECT_EQ(Dump(c.tracks[2])[1], "0 90 3E 00");  // 5 - 16 < 0
      EXPECT_EQ(Dump(c.tracks[3])[0], "0 90 40 64");
      EXPECT_EQ(Dump(c.tracks[0]).back(), "0 FF 51 03 D0 90");  // the tempo at -1 is kept at 0
    } else {
      EXPECT_EQ(Dump(c.tracks[2])[0], "240 90 3E 64");
      EXPECT_EQ(Dump(c.tracks[3])[0], "255 90 40 64");
    }
  }
}

TEST(Recomposer, MutedAndEmptyTracksAreLeftOut) {
  SongRecipe s;
  s.tracks.push_back(SongTrack{0, 0, 0, 1, "muted", {Note(60, 10, 5), End()}});
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "empty", {End()}});
  s.tracks.push_back(SongTrack{0, 0, 0, 0x20, "plays", {Note(62, 10, 5), End()}});
  Conversion c = Convert(s);
  ASSERT_EQ(c.tracks.size(), 2u);
  EXPECT_EQ(Dump(c.tracks[1], true)[0], "0 FF 03 " + HexText("plays"));
}

TEST(Recomposer, TheMidiFileWrittenReadsBackAsTheSameEvents) {
  SongRecipe s =
      OneTrack(SongForm::kRcp, {Cmd(0xEC, 0, 5), Note(60, 48, 24), Cmd(0xE7, 0, 0x80),
                                WithText(0x98, {0x7E, 0x7F, 0x09, 0x01}, 0), Note(62, 48, 24), End()});
  std::vector<std::uint8_t> smf = rcp::WriteSmf(Convert(s));
  ASSERT_GE(smf.size(), 14u);
  EXPECT_EQ(std::string(smf.begin(), smf.begin() + 14), std::string("MThd\0\0\0\x06\0\x01\0\x02\0\x30", 14));
  MidiSong song = ParseMidiFile(smf);
  ASSERT_EQ(song.events.size(), 6u);
  // 120 beats per minute for the first beat (500 ms), then 240.
  const std::int64_t times[] = {0, 0, 250000, 500000, 500000, 625000};
  // Note-offs are written as note-ons of velocity 0; the reader may keep
  // them so or turn them into note-offs.
  const char* kinds[] = {"C0", "on", "off", "F0", "on", "off"};
  for (std::size_t i = 0; i < 6; ++i) {
    const MidiEvent& e = song.events[i];
    const bool off = (e.status == 0x80) || (e.status == 0x90 && e.data2 == 0);
    const std::string kind = e.status == 0x90 && e.data2 > 0 ? "on" : off ? "off" : Hex(&e.status, 1);
    EXPECT_EQ(e.micros, times[i]) << i;
    EXPECT_EQ(kind, kinds[i]) << i;
  }
  EXPECT_EQ(std::vector<std::uint8_t>(song.sysex.begin(), song.sysex.end()),
            (std::vector<std::uint8_t>{0x7E, 0x7F, 0x09, 0x01}));
}

// Damaged songs: what survives of each.
struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> (*make)();
  Lines notes;  // of the last converted track; empty: refused as damaged
};

std::vector<std::uint8_t> Basic(SongForm form = SongForm::kRcp) {
  return WriteSong(OneTrack(form, {Note(60, 48, 24), Note(62, 48, 24), End()}));
}
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, std::size_t size) {
  b.resize(size);
  return b;
}

const Lines kBasicNotes = {"0 90 3C 64", "24 90 3C 00", "48 90 3E 64", "72 90 3E 00"};
const Lines kFirstNote = {"0 90 3C 64", "24 90 3C 00"};

const DamageCase kDamage[] = {
    {"too_short", [] { return Cut(Basic(), 517); }, {}},
    {"header_cut", [] { return Cut(Basic(), 1000); }, {}},
    {"g36_header_cut", [] { return Cut(Basic(SongForm::kG36), 0xC98 - 1); }, {}},
    {"wrong_magic",
     [] {
       auto b = Basic();
       b[3] = 'X';
       return b;
     },
     {}},
    // The whole records before the cut are kept; the note sounding is released.
    {"cut_inside_the_track", [] { return Cut(Basic(), 0x586 + 44 + 6); }, kFirstNote},
    {"g36_cut_inside_the_track", [] { return Cut(Basic(SongForm::kG36), 0xC98 + 46 + 9); }, kFirstNote},
    {"size_smaller_than_the_header",
     [] {
       auto b = Basic();
       b[0x586] = 10;
       return b;
     },
     {}},
    {"rcp_track_of_44_bytes",
     [] {
       SongRecipe s = OneTrack(SongForm::kRcp, {});
       s.tracks.push_back(SongTrack{0, 0, 0, 0, "", {Note(60, 48, 24), End()}});
       return WriteSong(s);
     },
     kFirstNote},
    {"no_end_record",
     [] { return WriteSong(OneTrack(SongForm::kRcp, {Note(60, 48, 100)})); },
     {"0 90 3C 64", "100 90 3C 00"}},
    {"exclusive_as_the_last_record",
     [] {
       return WriteSong(OneTrack(SongForm::kRcp, {Note(60, 48, 24), Cmd(0x98, 0, 0, 0)}));
     },
     kFirstNote},
    {"size_two_bytes_too_long",
     [] {
       SongRecipe s = OneTrack(SongForm::kRcp, {Note(60, 48, 24), Note(62, 48, 24), End()});
       s.tracks[0].sizeField = 44 + 12 + 2;
       return WriteSong(s);
     },
     kBasicNotes},
    {"size_eight_bytes_too_short",
     [] {
       SongRecipe s = OneTrack(SongForm::kRcp, {Note(60, 48, 24), Note(62, 48, 24), End()});
       s.tracks[0].sizeField = 44 + 12 - 8;
       return WriteSong(s);
     },
     kBasicNotes},
    {"stray_continuation_unknown_codes_bad_values",
     [] {
       return WriteSong(OneTrack(SongForm::kRcp, {Cmd(0xF7, 5, 1, 2), Cmd(0xFF, 5, 1, 2), Cmd(0xEC, 0, 0x90),
                                                  Note(61, 48, 24, 200), Note(60, 48, 24), End()}));
     },
     {"48 90 3C 64", "72 90 3C 00"}},
    {"time_base_0_is_48",
     [] {
       SongRecipe s = OneTrack(SongForm::kRcp, {Note(60, 48, 24), End()});
       s.timeBase = 0;
       return WriteSong(s);
     },
     kFirstNote},
    {"time_base_too_large",
     [] {
       SongRecipe s = OneTrack(SongForm::kG36, {Note(60, 48, 24), End()});
       s.timeBase = 0x8000;
       return WriteSong(s);
     },
     {}},
    {"nothing_to_play",
     [] {
       return WriteSong(OneTrack(SongForm::kRcp, {Note(60, 48, 0), End()}));
     },
     {}},
};

void PrintTo(const DamageCase& d, std::ostream* out) { *out << d.name; }

class Damage : public ::testing::TestWithParam<DamageCase> {};
INSTANTIATE_TEST_SUITE_P(Recomposer, Damage, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Damage, SurvivesWhatCanBeSaved) {
  const DamageCase& d = GetParam();
  std::vector<std::uint8_t> bytes = d.make();
  if (d.notes.empty()) {
    try {
      ConvertRecomposerSong(bytes, "");
      ADD_FAILURE() << "converted";
    } catch (const MediaError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::kDamaged);
    }
    return;
  }
  Conversion c = ConvertRecomposerSong(bytes, "");
  ASSERT_EQ(c.tracks.size(), 2u);
  EXPECT_EQ(Dump(c.tracks.back()), d.notes);
  EXPECT_NO_THROW(rcp::ToMidiSong(c));
}

TEST(Recomposer, TracksOf64KiBAndMoreWithEitherSizeEncoding) {
  // 20 000 notes make an 80 048-byte track; its 16-bit size field holds the
  // size modulo 65536, or carries bits 16-17 in its two low bits.
  std::vector<Ev> ev(20000, Note(60, 1, 1));
  ev.push_back(End());
  for (long field : {80048L % 65536, (80048L & 0xFFFC) | (80048L >> 16)}) {
    SongRecipe s = OneTrack(SongForm::kRcp, ev);
    s.tracks[0].sizeField = field;
    s.tracks.push_back(SongTrack{1, 0, 0, 0, "second", {Note(62, 48, 24), End()}});
    Conversion c = Convert(s);
    SCOPED_TRACE(field);
    ASSERT_EQ(c.tracks.size(), 3u);
    EXPECT_EQ(c.tracks[1].end, 20000);
    EXPECT_EQ(Dump(c.tracks[2]), (Lines{"0 91 3E 64", "24 91 3E 00"}));
  }
}

TEST(Recomposer, HugeStepsStayWithinWhatAMidiFileHolds) {
  std::vector<Ev> ev(5000, Note(60, 65535, 10));
  ev.push_back(End());
  Conversion c = Convert(OneTrack(SongForm::kG36, ev));
  EXPECT_LE(c.tracks[1].end, rcp::kMaxTick);
  EXPECT_EQ(Dump(c.tracks[1]).size(), 2u * (rcp::kMaxTick / 65535 + 1));
  EXPECT_NO_THROW(rcp::WriteSmf(c));
}

TEST(Recomposer, TheTrackListEndsAtTheTrailer) {
  SongRecipe s = OneTrack(SongForm::kG36, {Note(60, 48, 24), End()});
  s.trackCount = 36;
  std::vector<std::uint8_t> bytes = WriteSong(s);
  const char trailer[] = "RCFW Ver2.0-000 Serial:";
  bytes.insert(bytes.end(), trailer, trailer + sizeof trailer);
  bytes.resize(bytes.size() + 64, 0);
  EXPECT_EQ(rcp::ReadSong(bytes).tracks.size(), 1u);
}

// The player's loader tells songs and MIDI files by their contents, whatever
// their names say, and the engine plays a song like any MIDI piece.
TEST(Recomposer, SequencerFilesAreToldByTheirContents) {
  TempFolder dir;
  SongRecipe s = OneTrack(SongForm::kRcp, {Cmd(0xEC, 0, 5), Note(60, 48, 48), Note(64, 48, 48), End()});
  const std::string rcp = dir.Write("a.rcp", WriteSong(s));
  s.form = SongForm::kG36;
  const std::string g36 = dir.Write("b.rcp", WriteSong(s));  // a G36 song under an RCP name
  const std::string smf = dir.Write("c.g36", OneNote(0.5));  // a MIDI file under a song's name
  for (const std::string& path : {rcp, g36}) {
    MidiSong song = LoadSequencerFile(path);
    ASSERT_EQ(song.events.size(), 5u) << path;
    EXPECT_EQ(song.events[0].status, 0xC0);
    EXPECT_EQ(song.events[1].micros, 0);
    EXPECT_EQ(song.events[1].data1, 60);
    EXPECT_EQ(song.events[2].micros, 500000);  // 48 ticks at 48 per beat, 120 per minute
    EXPECT_EQ(song.events[4].micros, 1000000);
    EXPECT_EQ(song.lengthMicros, 1000000);
  }
  EXPECT_EQ(LoadSequencerFile(smf).events.size(), 3u);

  Engine engine(EngineOptions{"", kTestFont, false}, nullptr);
  engine.Open(rcp);
  EXPECT_EQ(engine.Kind(), PieceKind::kMidi);
  engine.Play();
  std::vector<float> buf(2 * 4410);
  float peak = 0;
  for (int i = 0; i < 5; ++i) {
    engine.Render(buf.data(), 4410);
    for (float v : buf) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_GT(peak, 0.0f);
  EXPECT_EQ(engine.ChannelProgram(0), 5);
}

}  // namespace
}  // namespace media::testing
