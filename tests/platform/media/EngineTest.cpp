// The engine driven by hand (no device): events reach the synth at their
// frames, stop keeps the position, the end comes after a bounded tail, and
// each new piece starts on a reset synth. One test runs on the dummy device
// and races the UI-side calls against the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using testing::kTestFont;
using testing::OneNote;
using testing::TempFolder;

constexpr int kRate = Engine::kSampleRate;

struct Manual {
  explicit Manual(std::string font = kTestFont)
      : engine(EngineOptions{"", std::move(font), false}, [this] { ++ended; }) {}
  // Renders `frames` frames in callback-sized buffers; returns the peak.
  float Render(std::int64_t frames, int block = 512) {
    std::vector<float> buf(2 * static_cast<std::size_t>(block));
    float peak = 0;
    while (frames > 0) {
      int n = static_cast<int>(std::min<std::int64_t>(frames, block));
      engine.Render(buf.data(), n);
      for (int i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(buf[i]));
      frames -= n;
    }
    return peak;
  }
  // Renders until the piece ends; returns the frames that took.
  std::int64_t RenderToEnd(std::int64_t limit) {
    std::int64_t frames = 0;
    int before = ended;
    while (ended == before && frames < limit) {
      Render(512);
      frames += 512;
    }
    return frames;
  }
  int ended = 0;
  Engine engine;
};

ErrorKind KindOfOpen(Engine& engine, const std::string& path) {
  try {
    engine.Open(path);
  } catch (const MediaError& e) {
    return e.Kind();
  }
  ADD_FAILURE() << path << " opened";
  return ErrorKind::kUnknown;
}

TEST(Engine, EventsReachTheSynthAtTheirFrame) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 5}).Event(480, {0xC0, 9}).End(480);  // at half a second
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  m.Render(kRate / 2, 300);  // up to the frame before the change: blocks end off the event
  EXPECT_EQ(m.engine.ChannelProgram(0), 5);
  m.Render(1);
  EXPECT_EQ(m.engine.ChannelProgram(0), 9);
}

// Playing on after Stop brings back neither the note held at the stop nor
// the reverb and chorus it had left.
TEST(Engine, PlayAfterStopStartsFromSilence) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 19}).Event(0, {0xB0, 91, 127}).Event(0, {0xB0, 93, 127});
  t.Event(0, {0x90, 60, 127}).Event(1920, {0x80, 60, 0}).End();  // an organ held for two seconds
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  ASSERT_GT(m.Render(kRate / 2), 0.01f);
  m.engine.Stop();
  m.engine.Play();
  EXPECT_LT(m.Render(64), 1e-4f) << "the first 64 frames";
  EXPECT_LT(m.Render(kRate / 10), 1e-4f);
  EXPECT_EQ(m.engine.ChannelProgram(0), 19);  // the piece's state stays
}

// A piece whose last event comes after its notes have died away ends at
// that event, not a release tail later.
TEST(Engine, EndComesAtOnceWhenNoVoiceSounds) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0x90, 60, 100}).Event(96, {0x80, 60, 0});
  t.Event(1920, {0xB0, 7, 100}).End();  // a controller two seconds later
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  std::int64_t took = m.RenderToEnd(10 * kRate);
  ASSERT_EQ(m.ended, 1);
  EXPECT_LE(took - m.engine.Length(), 512);  // within the buffer that reached the end
}

// The ended function may ask the engine about the piece: it runs after the
// engine's lock is released.
TEST(Engine, EndedMayCallTheEngine) {
  TempFolder dir;
  std::atomic<bool> answered = false;
  Engine* self = nullptr;
  Engine engine(EngineOptions{"", kTestFont, false}, [&] {
    // From another thread, so that a lock still held shows as a wait and
    // not as a deadlock of this one.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> asked = done->get_future();
    std::thread([self, done] {
      self->Position();
      done->set_value();
    }).detach();
    answered = asked.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  });
  self = &engine;
  engine.Open(dir.Write("p.mid", OneNote(0.05)));
  engine.Play();
  std::vector<float> buf(2 * 512);
  for (int i = 0; i < 2000 && engine.Playing(); ++i) engine.Render(buf.data(), 512);
  EXPECT_FALSE(engine.Playing());
  EXPECT_TRUE(answered);
}

TEST(Engine, StopKeepsThePositionAndPlayResumesThere) {
  TempFolder dir;
  Manual m;
  m.engine.Open(dir.Write("p.mid", OneNote(2.0)));
  EXPECT_FALSE(m.engine.Play());
  EXPECT_GT(m.Render(kRate / 2), 0.0f);
  EXPECT_TRUE(m.engine.Stop());
  EXPECT_FALSE(m.engine.Stop());
  std::int64_t at = m.engine.Position();
  EXPECT_EQ(at, kRate / 2);
  EXPECT_EQ(m.Render(kRate / 4), 0.0f);  // silent and standing still
  EXPECT_EQ(m.engine.Position(), at);
  m.engine.Play();
  m.Render(1000);
  EXPECT_EQ(m.engine.Position(), at + 1000);
  EXPECT_EQ(m.ended, 0);
}

TEST(Engine, PieceEndsAfterItsTailAndPlayRewinds) {
  TempFolder dir;
  Manual m;
  m.engine.Open(dir.Write("p.mid", OneNote(0.5)));
  m.engine.Play();
  std::int64_t took = m.RenderToEnd(10 * kRate);
  EXPECT_EQ(m.ended, 1);
  EXPECT_FALSE(m.engine.Playing());
  EXPECT_TRUE(m.engine.AtEnd());
  EXPECT_EQ(m.engine.Position(), m.engine.Length());
  std::int64_t tail = took - m.engine.Length();
  EXPECT_GT(tail, 0);  // the released note sounds on for a while
  EXPECT_LE(tail, Engine::kMaxTailSeconds * kRate + 512);
  RecordProperty("release_tail_ms", static_cast<int>(tail * 1000 / kRate));
  EXPECT_EQ(m.Render(kRate), 0.0f);  // nothing else starts
  EXPECT_EQ(m.ended, 1);

  m.engine.Play();  // at the end: from the start again
  m.Render(256);
  EXPECT_EQ(m.engine.Position(), 256);
}

// The tail lasts while the sound is heard and no longer: a low piano note
// held by the sustain pedal rings for seconds after the last event, and
// the piece ends once it is below -60 dBFS.
TEST(Engine, TailEndsWhenTheSoundHasDiedAway) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(0, {0xB0, 64, 127}).Event(0, {0x90, 36, 127});
  t.Event(96, {0x80, 36, 0}).End(96);
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  m.Render(m.engine.Length());
  // The tail in blocks of 10 ms, each block's peak.
  std::vector<float> peaks;
  const int block = Player::kTailQuietFrames;
  while (m.ended == 0 && peaks.size() < 2000) peaks.push_back(m.Render(block, block));
  ASSERT_EQ(m.ended, 1);
  const std::int64_t tail = static_cast<std::int64_t>(peaks.size()) * block;
  RecordProperty("sustained_tail_ms", static_cast<int>(tail * 1000 / kRate));
  std::printf("the sustained note's tail: %lld ms\n", static_cast<long long>(tail * 1000 / kRate));
  EXPECT_GT(tail, 3 * kRate);  // heard well past the old fixed 3 s
  EXPECT_LT(tail, std::int64_t{Engine::kMaxTailSeconds} * kRate);
  // Ended within two blocks of falling below -60 dBFS, never while louder.
  std::size_t loud = 0;
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (peaks[i] >= Player::kTailSilence) loud = i + 1;
  EXPECT_GE(loud + 2, peaks.size());
  EXPECT_GT(loud, 0u);
}

// Panic on the built-in synth: every voice cut and the controllers reset at
// once; the piece plays on and its later notes sound.
TEST(Engine, PanicCutsTheSoundAndThePiecePlaysOn) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 19}).Event(0, {0xB0, 1, 100}).Event(0, {0x90, 60, 100});
  t.Event(960, {0x90, 64, 100}).Event(480, {0x80, 64, 0}).Event(0, {0x80, 60, 0}).End();
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  ASSERT_GT(m.Render(kRate / 2), 0.01f);
  m.engine.Panic();
  EXPECT_EQ(m.engine.ChannelControl(0, 1), 0);
  EXPECT_LT(m.Render(kRate / 4), 1e-4f);  // the reverb's echo included
  EXPECT_TRUE(m.engine.Playing());
  EXPECT_GT(m.Render(kRate / 2), 0.01f);  // the second note, at one second
}

TEST(Engine, LostNoteOffEndsAfterTheLongestTail) {
  TempFolder dir;
  SmfTrack t;
  t.Event(0, {0xC0, 19}).Event(0, {0x90, 60, 100}).End(96);  // organ held, never released
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  std::int64_t took = m.RenderToEnd(12 * kRate);
  ASSERT_EQ(m.ended, 1);
  std::int64_t tail = took - m.engine.Length();
  EXPECT_GE(tail, std::int64_t{Engine::kMaxTailSeconds} * kRate);
  EXPECT_LT(tail, std::int64_t{Engine::kMaxTailSeconds} * kRate + 512);
}

TEST(Engine, GsResetInAPieceResetsTheSynth) {
  TempFolder dir;
  SmfTrack t;
  t.Event(0, {0xC0, 5}).Event(0, {0xB0, 7, 33}).Event(0, {0xB0, 0, 8});
  t.SysEx(480, GsResetBody()).End(480);
  Manual m;
  m.engine.Open(dir.Write("p.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  m.Render(kRate / 4);
  EXPECT_EQ(m.engine.ChannelProgram(0), 5);
  EXPECT_EQ(m.engine.ChannelControl(0, 7), 33);
  m.Render(kRate / 2);
  EXPECT_EQ(m.engine.ChannelProgram(0), 0);
  EXPECT_EQ(m.engine.ChannelControl(0, 7), 100);
  EXPECT_EQ(m.engine.ChannelControl(0, 0), 0);
}

// A song that switches the synth to GM or XG bank selection must not leave
// the next song unable to select its banks.
TEST(Engine, NextPieceSelectsBanksAfterGmOnOrXgReset) {
  TempFolder dir;
  const std::vector<std::vector<std::uint8_t>> resets = {{0x7E, 0x7F, 0x09, 0x01},
                                                         {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}};
  SmfTrack banked;
  banked.Event(0, {0xB0, 0, 8}).Event(0, {0xC0, 5}).End(96);
  std::string next = dir.Write("banked.mid", WriteSmf(0, 480, {banked}));
  for (const auto& reset : resets) {
    SmfTrack t;
    t.SysEx(0, reset).End(96);
    Manual m;
    m.engine.Open(dir.Write("reset.mid", WriteSmf(0, 480, {t})));
    m.engine.Play();
    m.RenderToEnd(kRate);
    m.engine.Open(next);
    m.engine.Play();
    m.Render(512);
    EXPECT_EQ(m.engine.ChannelBank(0), 8) << "after reset starting " << int{reset[0]};
  }
}

TEST(Engine, OpenRefusesWhatItCannotPlay) {
  TempFolder dir;
  Manual m;
  EXPECT_EQ(KindOfOpen(m.engine, dir.Path("absent.mid")), ErrorKind::kFileMissing);
  EXPECT_EQ(KindOfOpen(m.engine, dir.Write("garbage.mid", {1, 2, 3})), ErrorKind::kDamaged);
  EXPECT_EQ(KindOfOpen(m.engine, dir.Write("song.txt", OneNote(1))), ErrorKind::kUnsupported);
  EXPECT_FALSE(m.engine.IsOpen());
  EXPECT_FALSE(m.engine.Play());
  EXPECT_FALSE(m.engine.Playing());
}

TEST(Engine, MissingSoundFontFailsMidiOnly) {
  TempFolder dir;
  Manual m(dir.Path("no.sf2"));
  EXPECT_EQ(KindOfOpen(m.engine, dir.Write("p.mid", OneNote(1))), ErrorKind::kNoSoundFont);
  EXPECT_FALSE(m.engine.IsOpen());
}

// A SoundFont chosen after the start that cannot be loaded (missing, no
// SoundFont at all, or one whose body is cut off) leaves the engine on the
// font it started with, and says so once.
TEST(Engine, ChosenSoundFontThatCannotLoadFallsBackToTheEnginesOwn) {
  TempFolder dir;
  std::vector<std::uint8_t> cut(4096);
  std::ifstream(kTestFont, std::ios::binary).read(reinterpret_cast<char*>(cut.data()), 4096);
  const std::string piece = dir.Write("p.mid", OneNote(1));
  for (const std::string& font :
       {dir.Path("absent.sf2"), dir.Write("text.sf2", {'x', '\n'}), dir.Write("cut.sf2", cut)}) {
    Manual m;
    m.engine.SetSoundFont(font);
    EXPECT_NO_THROW(m.engine.Open(piece)) << font;
    ASSERT_TRUE(m.engine.IsOpen()) << font;
    m.engine.Play();
    EXPECT_GT(m.Render(kRate / 4), 0.01f) << font;
    using Fonts = std::pair<std::string, std::string>;
    EXPECT_EQ(m.engine.TakeReplacedSoundFont(), (Fonts{font, kTestFont}));
    m.engine.Open(piece);
    EXPECT_EQ(m.engine.TakeReplacedSoundFont(), std::nullopt);  // told once
  }
}

// The report names the driver, gives SDL's reason and the drivers SDL offers.
TEST(Engine, UnknownAudioDriverIsNoDeviceAndSaysWhy) {
  TempFolder dir;
  Engine engine(EngineOptions{"no-such-driver", kTestFont, true}, nullptr);
  EXPECT_EQ(KindOfOpen(engine, dir.Write("p.mid", OneNote(1))), ErrorKind::kNoDevice);
  try {
    engine.Open(dir.Path("p.mid"));
    FAIL() << "opened";
  } catch (const MediaError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("audio driver no-such-driver: "), std::string::npos) << text;
    EXPECT_NE(text.find("not available"), std::string::npos) << text;  // SDL's reason
    EXPECT_NE(text.find("SDL offers: "), std::string::npos) << text;
    EXPECT_NE(text.find("dummy"), std::string::npos) << text;
  }
}

// The program handles SIGINT, SIGTERM and SIGHUP itself: opening the audio
// stream must not put handlers of its own in their place.
TEST(Engine, AudioLeavesTheSignalsAlone) {
  TempFolder dir;
  Engine engine(EngineOptions{"dummy", kTestFont, true}, nullptr);
  engine.Open(dir.Write("p.mid", OneNote(0.1)));
  engine.Play();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
  }
}

// A device opened for a piece gives out the piece from its very first
// block, not a block of silence before it: SDL's disk driver writes what the
// device takes (32-bit float stereo, 1,024 frames a block) into a file.
TEST(Engine, ANewDevicesFirstBlockIsThePiece) {
#if defined(__SANITIZE_THREAD__)
  // SDL writes a block of silence of its own when its audio thread runs
  // before the new device is unpaused; under ThreadSanitizer's slower start
  // that happens in about one run of three (the sound then starts exactly at
  // frame 1024), so the file's first block says nothing about the engine.
  GTEST_SKIP() << "SDL's own start-up silence under ThreadSanitizer";
#endif
  TempFolder dir;
  const std::string out = dir.Path("sound.raw");
  ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  constexpr std::size_t kBlockBytes = 1024 * 2 * sizeof(float);
  std::vector<char> bytes;
  {
    Engine engine(EngineOptions{"disk", kTestFont, true}, nullptr);
    engine.Open(dir.Write("p.mid", OneNote(1.0)));
    // Long enough for the device to ask for its first block before the
    // piece starts, well short of what that block waits.
    std::this_thread::sleep_for(Engine::kFirstBlockWait / 10);
    engine.Play();
    for (int i = 0; i < 1000; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(out, ec) >= 3 * kBlockBytes) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::unsetenv("SDL_DISKAUDIOFILE");
  std::ifstream in(out, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  ASSERT_GE(bytes.size(), 3 * kBlockBytes);
  auto audible = [&](std::size_t block) {
    for (std::size_t i = block * kBlockBytes; i < (block + 1) * kBlockBytes; i += sizeof(float)) {
      float sample;
      std::memcpy(&sample, bytes.data() + i, sizeof sample);
      if (sample != 0.0f) return true;
    }
    return false;
  };
  EXPECT_TRUE(audible(0));
  EXPECT_TRUE(audible(1));
}

TEST(Engine, PieceKindFollowsTheExtension) {
  EXPECT_EQ(PieceKindOf("/a/B.MID"), PieceKind::kMidi);
  EXPECT_EQ(PieceKindOf("x.midi"), PieceKind::kMidi);
  EXPECT_EQ(PieceKindOf("x.Wav"), PieceKind::kWave);
  EXPECT_EQ(PieceKindOf("x.rcp"), PieceKind::kMidi);
  EXPECT_EQ(PieceKindOf("x.G36"), PieceKind::kMidi);
  EXPECT_EQ(PieceKindOf("x.mcp"), PieceKind::kNone);
  EXPECT_EQ(PieceKindOf("dir.mid/file"), PieceKind::kNone);
}

// Stopping, replacing and closing while the audio thread renders: the ended
// function runs at most once per play, and never after Close returned.
TEST(Engine, UiCallsRaceTheAudioThread) {
  TempFolder dir;
  std::string a = dir.Write("a.mid", OneNote(0.02, 60));
  std::string b = dir.Write("b.mid", OneNote(0.05, 72));
  std::atomic<int> ended = 0;
  std::atomic<bool> closed = false;
  std::atomic<int> afterClose = 0;
  {
    Engine engine(EngineOptions{"dummy", kTestFont, true}, [&] {
      ++ended;
      if (closed) ++afterClose;
    });
    int plays = 0;
    for (int i = 0; i < 60; ++i) {
      closed = false;
      engine.Open(i % 2 ? a : b);
      if (!engine.Play()) ++plays;
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
      if (i % 3 == 0) engine.Stop();
      if (i % 3 == 1 && !engine.Play()) ++plays;
      if (i % 5 == 0) {
        engine.Close();
        closed = true;
      }
    }
    EXPECT_LE(ended.load(), plays);
  }
  EXPECT_EQ(afterClose.load(), 0);
}

// The end of a piece found just before Close is told before Close returns:
// a notice that is late (here held up on purpose) still belongs to the piece
// that ended, not to whatever the caller opens after Close.
TEST(Engine, CloseWaitsForTheEndOfThePieceItCloses) {
  TempFolder dir;
  std::atomic<int> current = 1;  // the caller's number of its open piece
  std::atomic<int> told = 0;
  std::atomic<bool> telling = false;
  Engine engine(EngineOptions{"", kTestFont, false}, [&] {
    telling = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    told = current.load();
  });
  engine.Open(dir.Write("p.mid", OneNote(0.02)));
  engine.Play();
  std::thread audio([&] {
    std::vector<float> buf(2 * 512);
    for (int i = 0; i < 20000 && told == 0; ++i) engine.Render(buf.data(), 512);
  });
  for (int i = 0; i < 10000 && !telling; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(telling);
  engine.Close();
  current = 2;
  audio.join();
  EXPECT_EQ(told.load(), 1);
}

// A flood of events at one instant (3,000 changes of one controller at
// tick 0) reaches the synth a share per audio block, in order, so that no
// block holds the audio thread for long: after the first block the synth
// has heard the first kEventsPerBlock of them, after three all.
TEST(Engine, EventsDueAtOnceAreSharedOutOverBlocks) {
  static_assert(Player::kEventsPerBlock == 1024, "the values below follow the share");
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000);
  for (int i = 0; i < 3000; ++i) t.Event(0, {0xB0, 7, static_cast<std::uint8_t>(i % 100)});
  t.Event(480, {0xC0, 1}).End();
  Manual m;
  m.engine.Open(dir.Write("flood.mid", WriteSmf(0, 480, {t})));
  m.engine.Play();
  m.Render(512);
  EXPECT_EQ(m.engine.ChannelControl(0, 7), 1023 % 100);
  m.Render(512);
  EXPECT_EQ(m.engine.ChannelControl(0, 7), 2047 % 100);
  m.Render(512);
  EXPECT_EQ(m.engine.ChannelControl(0, 7), 2999 % 100);
  EXPECT_EQ(m.engine.Position(), 3 * 512);  // the blocks played on meanwhile
  m.Render(kRate / 2);
  EXPECT_EQ(m.engine.ChannelProgram(0), 1);
}

}  // namespace

// Holds the engine's lock as the audio thread does while it renders.
struct EngineTestPeer {
  static PiMutex& Lock(Engine& engine) { return engine.mu_; }
};

namespace {

// The window's queries answer while the audio thread holds the engine's
// lock (a block of rendering under way): they never wait for it.
TEST(Engine, QueriesDoNotWaitForTheRenderLock) {
  using namespace std::chrono_literals;
  TempFolder dir;
  Manual m;
  m.engine.Open(dir.Write("p.mid", OneNote(1)));
  m.engine.Play();
  m.Render(1000);
  std::unique_lock held(EngineTestPeer::Lock(m.engine));
  auto queries = std::async(std::launch::async, [&] {
    return std::make_tuple(m.engine.IsOpen(), m.engine.Kind(), m.engine.Playing(), m.engine.AtEnd(),
                           m.engine.Position(), m.engine.Length(), m.engine.Info()->kind);
  });
  const bool answered = queries.wait_for(10s) == std::future_status::ready;
  held.unlock();
  ASSERT_TRUE(answered) << "a query waited for the render lock";
  auto [open, kind, playing, atEnd, position, length, infoKind] = queries.get();
  EXPECT_TRUE(open);
  EXPECT_EQ(kind, PieceKind::kMidi);
  EXPECT_TRUE(playing);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(position, 1000);
  EXPECT_EQ(length, kRate);  // one note of a second
  EXPECT_EQ(infoKind, PieceKind::kMidi);
}

}  // namespace
}  // namespace media
