// Seeking on the built-in synth and in WAV pieces, and the volume: the
// synth's channels after a seek are what playing from the start to that
// time leaves (as FluidSynth reports them), a seek starts no note and
// notifies no end unless it reaches the end, long and damaged pieces seek
// within bounds, and the volume scales what the stream plays.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/Piece.h"
#include "tests/platform/media/ChaseFixtures.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/SmfFixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media {
namespace {

using testing::ChasePiece;
using testing::ChaseTimes;
using testing::kTestFont;
using testing::OneNote;
using testing::TempFolder;

constexpr int kRate = Engine::kSampleRate;

std::int64_t FrameAt(std::int64_t micros) { return micros * kRate / 1000000; }

struct Manual {
  Manual() : engine(EngineOptions{"", kTestFont, false}, [this] { ++ended; }) {}
  // Renders `frames` frames in blocks of 512; returns the peak.
  float Render(std::int64_t frames, std::vector<float>* keep = nullptr) {
    std::vector<float> buf(2 * 512);
    float peak = 0;
    while (frames > 0) {
      int n = static_cast<int>(std::min<std::int64_t>(frames, 512));
      engine.Render(buf.data(), n);
      for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(buf[i]));
      if (keep != nullptr) keep->insert(keep->end(), buf.begin(), buf.begin() + 2 * n);
      frames -= n;
    }
    return peak;
  }
  int ended = 0;
  Engine engine;
};

// What the synth reports of every channel: program, bank, pitch bend, bend
// range and the controllers that are values of their own (data entry and
// increment are steps, not state; 120 on are the channel mode messages).
std::vector<std::string> Channels(Engine& engine) {
  std::vector<std::string> out;
  for (int ch = 0; ch < 16; ++ch) {
    std::string s = "ch" + std::to_string(ch) + " program " + std::to_string(engine.ChannelProgram(ch)) +
                    " bank " + std::to_string(engine.ChannelBank(ch)) + " bend " +
                    std::to_string(engine.ChannelPitchBend(ch)) + " range " +
                    std::to_string(engine.ChannelBendRange(ch));
    for (int cc = 0; cc < 120; ++cc)
      if (cc != 6 && cc != 38 && cc != 96 && cc != 97)
        s += " " + std::to_string(engine.ChannelControl(ch, cc));
    out.push_back(s);
  }
  return out;
}

// At each time of the piece's stretches and past its end: seeking there
// while stopped, and while playing from a later place, leaves the synth's
// channels as playing from the start to there does.
TEST(Seek, SynthChannelsAreThoseOfPlayingThereFromTheStart) {
  TempFolder dir;
  const std::string path = dir.Write("chase.mid", ChasePiece());
  std::vector<std::int64_t> times = ChaseTimes();
  times.push_back(5000000);
  for (std::int64_t t : times) {
    SCOPED_TRACE("at " + std::to_string(t) + " us");
    Manual played;
    played.engine.Open(path);
    played.engine.Play();
    played.Render(FrameAt(t));
    const auto want = Channels(played.engine);

    Manual stopped;
    stopped.engine.Open(path);
    stopped.engine.Seek(FrameAt(t));
    EXPECT_EQ(Channels(stopped.engine), want) << "seek while stopped";
    EXPECT_EQ(stopped.engine.Position(), std::min(FrameAt(t), stopped.engine.Length()));

    Manual playing;
    playing.engine.Open(path);
    playing.engine.Play();
    playing.Render(FrameAt(2600000));
    playing.engine.Seek(FrameAt(t));
    EXPECT_EQ(Channels(playing.engine), want) << "seek while playing";
    EXPECT_EQ(playing.ended, 0);
  }
}

// A Recomposer song seeks by its own tempo map as a MIDI file does: its
// volume change at the second beat is there after a seek past it, and not
// before.
TEST(Seek, RecomposerSongSeeksByItsTempo) {
  using namespace testing;
  TempFolder dir;
  SongRecipe song;  // 48 ticks a beat at 120 beats a minute: a beat is 0.5 s
  song.tracks.push_back(
      SongTrack{0,
                0,
                0,
                0,
                "",
                {Cmd(0xEB, 0, 7, 50), Note(60, 48, 24), Cmd(0xEB, 0, 7, 100), Note(62, 48, 24), End()}});
  const std::string path = dir.Write("song.rcp", WriteSong(song));
  for (std::int64_t t : {250000, 750000}) {
    SCOPED_TRACE(t);
    Manual played;
    played.engine.Open(path);
    played.engine.Play();
    played.Render(FrameAt(t));
    Manual sought;
    sought.engine.Open(path);
    EXPECT_EQ(sought.engine.Length(), FrameAt(1000000));
    sought.engine.Seek(FrameAt(t));
    EXPECT_EQ(sought.engine.ChannelControl(0, 7), t < 500000 ? 50 : 100);
    EXPECT_EQ(Channels(sought.engine), Channels(played.engine));
  }
}

// The note held from 0 to 2.5 s is not started again by a seek into it, and
// nothing is heard until the next note; a seek notifies no end.
TEST(Seek, NoteSoundingAtTheTargetIsNotRestarted) {
  TempFolder dir;
  Manual m;
  m.engine.Open(dir.Write("chase.mid", ChasePiece()));
  m.engine.Play();
  ASSERT_GT(m.Render(kRate / 4), 0.01f);
  m.engine.Seek(FrameAt(1100000));
  EXPECT_EQ(m.engine.Position(), FrameAt(1100000));
  EXPECT_LT(m.Render(kRate / 2), 1e-4f);
  EXPECT_EQ(m.engine.Position(), FrameAt(1100000) + kRate / 2);
  EXPECT_EQ(m.ended, 0);
  EXPECT_TRUE(m.engine.Playing());
}

// A note's own release after a seek: the piece plays on from the target, at
// the target's frame, and the position follows.
TEST(Seek, PlayingOnFromTheTargetHearsTheNextNote) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0x90, 60, 100}).Event(480, {0x80, 60, 0});
  t.Event(960, {0x90, 64, 100}).Event(480, {0x80, 64, 0}).End();  // notes at 0 and 1.5 s
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Seek(FrameAt(1000000));
  m.engine.Play();
  EXPECT_LT(m.Render(kRate / 2 - 64), 1e-4f) << "before the second note";
  EXPECT_GT(m.Render(kRate / 4), 0.01f) << "the second note";
}

// Seeking past the end: stopped, the piece stands at its end and Play
// starts it again; playing, it ends as playing to its end does, once, with
// nothing heard.
TEST(Seek, PastTheEndEndsThePieceOnce) {
  TempFolder dir;
  const std::string path = dir.Write("chase.mid", ChasePiece());
  Manual m;
  m.engine.Open(path);
  m.engine.Seek(FrameAt(60000000));
  EXPECT_EQ(m.engine.Position(), m.engine.Length());
  EXPECT_TRUE(m.engine.AtEnd());
  EXPECT_EQ(m.ended, 0);
  m.engine.Play();
  EXPECT_EQ(m.engine.Position(), 0);

  m.Render(kRate / 4);
  m.engine.Seek(INT64_MAX / 2);
  EXPECT_LT(m.Render(kRate), 1e-4f);
  EXPECT_EQ(m.ended, 1);
  EXPECT_FALSE(m.engine.Playing());
  EXPECT_EQ(m.Render(kRate), 0.0f);  // stopped: nothing at all
  EXPECT_EQ(m.ended, 1);
}

// A piece of 24 hours (a note every second) and a piece whose track is
// damaged midway: seeks anywhere, into the damage and past the end,
// playing, finish, start no burst of notes (at most the one note due), and
// keep the end notice for the real end.
TEST(Seek, LongAndDamagedPiecesSeekWithoutABurst) {
  TempFolder dir;
  SmfTrack day;
  day.Tempo(0, 500000).Event(0, {0xC0, 0});
  for (int s = 0; s < 24 * 3600 - 1; ++s)
    day.Event(s == 0 ? 0 : 480, {0x90, 60, 100}).Event(480, {0x80, 60, 0});
  day.End(960);
  const std::string dayPath = dir.Write("day.mid", WriteSmf(0, 480, {day}));
  std::string damagedPath;
  for (const auto& row : fixtures::PlayableFixtures())
    if (row.name == std::string("track_damaged_midway")) damagedPath = dir.Write("damaged.mid", row.bytes);
  ASSERT_FALSE(damagedPath.empty());

  struct Row {
    std::string path;
    std::vector<std::int64_t> ms;  // the last one past the end
  };
  for (const Row& row : {Row{dayPath, {43200000, 86398000, 1000, 86399000, 90000000}},
                         Row{damagedPath, {1000, 0, 1400, 2000}}}) {
    SCOPED_TRACE(row.path);
    Manual m;
    m.engine.Open(row.path);
    m.engine.Play();
    for (std::int64_t ms : row.ms) {
      m.engine.Seek(ms * kRate / 1000);
      // A tenth of a second later: at most the note due at a whole second.
      m.Render(kRate / 10);
      EXPECT_LE(m.engine.ActiveVoices(), 4) << ms << " ms";
      if (ms != row.ms.back()) {
        EXPECT_EQ(m.ended, 0) << ms << " ms";
      }
    }
    // The last seek went past the end: it ended there, once.
    m.Render(4 * kRate);
    EXPECT_EQ(m.ended, 1);
    EXPECT_FALSE(m.engine.Playing());
  }
}

// The volume scales the synth's sound and a WAV piece's frames; 0 is
// silence, and the setting holds for the next piece.
TEST(Seek, VolumeScalesTheSynthAndWavePieces) {
  TempFolder dir;
  const std::string midi = dir.Write("p.mid", OneNote(1.0));
  auto rendered = [&](int volume, const std::string& path) {
    Manual m;
    m.engine.SetVolume(volume);
    m.engine.Open(path);
    m.engine.Play();
    std::vector<float> out;
    m.Render(kRate / 2, &out);
    return out;
  };
  auto rms = [](const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) sum += double{x} * x;
    return std::sqrt(sum / static_cast<double>(v.size()));
  };
  const auto full = rendered(100, midi);
  ASSERT_GT(rms(full), 0.001);
  EXPECT_NEAR(rms(rendered(50, midi)) / rms(full), 0.5, 0.005);
  EXPECT_EQ(rms(rendered(0, midi)), 0.0);

  // A WAV piece of a constant level: every frame at the volume's gain.
  std::string wav = dir.Path("level.wav");
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> level(kRate, 0.5f);
  sf_writef_float(f, level.data(), kRate);
  sf_close(f);
  for (int volume : {100, 30, 0}) {
    const auto out = rendered(volume, wav);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(
        std::all_of(out.begin(), out.end(), [&](float x) { return std::fabs(x - 0.005f * volume) < 1e-6f; }))
        << volume << " %";
  }

  // A change takes effect at once on the piece that plays, and is kept.
  Manual m;
  m.engine.Open(wav);
  m.engine.Play();
  m.engine.SetVolume(120);
  EXPECT_EQ(m.engine.Volume(), 100);
  m.engine.SetVolume(20);
  std::vector<float> out;
  m.Render(256, &out);
  EXPECT_NEAR(out[0], 0.1f, 1e-6f);
  m.engine.Open(wav);
  EXPECT_EQ(m.engine.State().volume, 20);
}

// The state in one snapshot: before a piece, with a MIDI piece stopped and
// playing.
TEST(Seek, StateIsOneSnapshot) {
  TempFolder dir;
  Manual m;
  PlayerState none = m.engine.State();
  EXPECT_FALSE(none.open);
  EXPECT_EQ(none.volume, 100);
  m.engine.Open(dir.Write("p.mid", OneNote(2.0)));
  m.engine.Seek(kRate);
  PlayerState s = m.engine.State();
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.kind, PieceKind::kMidi);
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(s.positionMs, 1000);
  EXPECT_EQ(s.lengthMs, 2000);
  m.engine.Play();
  m.Render(kRate / 2);
  s = m.engine.State();
  EXPECT_TRUE(s.playing);
  EXPECT_EQ(s.positionMs, 1500);
}

}  // namespace
}  // namespace media
