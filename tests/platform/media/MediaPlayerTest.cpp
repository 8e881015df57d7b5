// TMediaPlayer on SDL's dummy output: the operations of the component, the
// notices through the message loop, and the error texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/media/Engine.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MidiFile.h"
#include "platform/win/Messages.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace vcl {
namespace {

using media::testing::OneNote;
using media::testing::TempFolder;
using Clock = std::chrono::steady_clock;

// A player whose notices are recorded as they come out of the message loop.
struct Recorder {
  // The handler captures this, so a Recorder must stay where it was built. It runs when a notice
  // is dispatched, so values and lastAt change during Pump and not while an operation of the
  // player runs.
  Recorder() {
    player.SetOnNotify([this](TObject* sender) {
      EXPECT_EQ(sender, &player);
      values.push_back(player.NotifyValue());
      lastAt = Clock::now();
    });
  }
  // Runs the message loop until `count` notices have come, or `seconds` passed.
  bool Pump(std::size_t count, double seconds = 5) {
    // The count is looked at only once the queue is empty, so a notice beyond the expected ones
    // lands in values too and the tests' exact comparisons catch it. Asking for one notice more
    // than should come turns the call into a wait of the full time.
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    win::MSG msg;
    while (Clock::now() < until) {
      if (win::PeekMessage(&msg, true)) {
        win::DispatchMessage(msg);
        continue;
      }
      if (values.size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return values.size() >= count;
  }
  TMediaPlayer player{nullptr};
  std::vector<TMPNotifyValues> values;
  Clock::time_point lastAt;
};

// Blocks without running the message loop: the audio goes on, while notices stay queued until the
// next Pump.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(MediaPlayer, StopKeepsThePositionAndPlayResumes) {
  TempFolder dir;
  Recorder r;
  r.player.SetFileName(dir.Write("long.mid", OneNote(3.0)));
  r.player.Open();
  r.player.Play();
  Sleep(300);
  r.player.Stop();
  long long at = r.player.Position();
  // Positions are in milliseconds. The bound is far below the 300 slept, which leaves room for a
  // slow start of the output.
  EXPECT_GT(at, 100);
  ASSERT_TRUE(r.Pump(1));
  EXPECT_EQ(r.values, std::vector{nvAborted});
  Sleep(150);
  EXPECT_EQ(r.player.Position(), at);
  r.player.Play();
  Sleep(150);
  // A Play that began at 0 would stand near 150 here, below an `at` of about 300. The upper bound
  // rules out a jump towards the end at 3000.
  EXPECT_GT(r.player.Position(), at);
  EXPECT_LT(r.player.Position(), at + 1000);
  r.player.Stop();
}

// Seek and volume are the component's: before a file they raise as Play
// does, the volume set before the engine is there is handed to it, a seek
// notifies nothing, and one past the end ends the piece with the one notice
// of a piece played to its end. State is one snapshot of all of it.
TEST(MediaPlayer, SeekVolumeAndState) {
  TempFolder dir;
  Recorder r;
  EXPECT_THROW(r.player.Seek(1000), EMCIDeviceError);
  r.player.SetVolume(140);
  EXPECT_EQ(r.player.Volume(), 100);
  r.player.SetVolume(35);
  EXPECT_EQ(r.player.State().volume, 35);
  r.player.SetFileName(dir.Write("long.mid", OneNote(3.0)));
  r.player.Open();
  EXPECT_EQ(r.player.Volume(), 35);
  r.player.Seek(2000);
  media::PlayerState s = r.player.State();
  EXPECT_TRUE(s.open);
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(s.positionMs, 2000);
  EXPECT_EQ(s.lengthMs, 3000);
  EXPECT_EQ(s.volume, 35);
  r.player.Play();
  Sleep(100);
  r.player.Seek(500);
  Sleep(100);
  s = r.player.State();
  EXPECT_TRUE(s.playing);
  EXPECT_GE(s.positionMs, 500);
  EXPECT_LT(s.positionMs, 1500);
  r.Pump(1, 0.2);
  EXPECT_TRUE(r.values.empty()) << "a seek notifies nothing";
  r.player.Seek(-5);
  EXPECT_LT(r.player.Position(), 1000);
  r.player.Seek(1LL << 62);
  ASSERT_TRUE(r.Pump(1));
  EXPECT_EQ(r.values, std::vector{nvSuccessful});
  EXPECT_FALSE(r.player.State().playing);
  EXPECT_EQ(r.player.State().positionMs, 3000);
  r.Pump(2, 0.3);
  EXPECT_EQ(r.values.size(), 1u);
}

TEST(MediaPlayer, PieceAtItsEndStartsAgainAndNothingElseStarts) {
  TempFolder dir;
  Recorder r;
  r.player.SetFileName(dir.Write("short.mid", OneNote(0.1)));
  r.player.Open();
  // Taken before Play, so the tail worked out below also holds the start of the output and the
  // loop's polling. With a length of 100, a notice 900 ms after this point gives a tail of 800.
  auto started = Clock::now();
  r.player.Play();
  ASSERT_TRUE(r.Pump(1));
  EXPECT_EQ(r.values, std::vector{nvSuccessful});
  EXPECT_FALSE(r.player.Playing());
  EXPECT_EQ(r.player.Position(), r.player.Length());
  // From the end of the last event to the notice: the release tail.
  auto tail =
      std::chrono::duration_cast<std::chrono::milliseconds>(r.lastAt - started).count() - r.player.Length();
  RecordProperty("notice_after_last_event_ms", static_cast<int>(tail));
  std::printf("notice came %lld ms after the last event\n", static_cast<long long>(tail));
  EXPECT_LT(tail, media::Engine::kMaxTailSeconds * 1000 + 1000);
  // The result is dropped on purpose: one notice is there already, so this waits the whole 0.3 s
  // for a second that must not come.
  r.Pump(2, 0.3);
  EXPECT_EQ(r.values.size(), 1u);  // no second notice, nothing started
  EXPECT_FALSE(r.player.Playing());

  r.player.Play();
  EXPECT_TRUE(r.player.Playing());
  // At the end the position equals the length, so a smaller one shows that Play went back to the
  // start.
  EXPECT_LT(r.player.Position(), r.player.Length());
  ASSERT_TRUE(r.Pump(2));
  EXPECT_EQ(r.values.back(), nvSuccessful);
}

TEST(MediaPlayer, EveryEndedRequestIsNotifiedInOrderThroughTheLoop) {
  TempFolder dir;
  std::string a = dir.Write("a.mid", OneNote(2.0));
  Recorder r;
  r.player.SetFileName(a);
  r.player.Open();
  r.player.Play();
  r.player.SetFileName(dir.Write("c.mid", OneNote(0.05)));
  r.player.Open();  // ends a's playing
  r.player.Play();
  // Follows at once, while the 50 ms piece still runs. A request cut short by another Play reports
  // nvSuperseded, one ended by Open, Stop or Close nvAborted.
  r.player.Play();                // replaces the running request
  EXPECT_TRUE(r.values.empty());  // nothing is called from inside the operations
  ASSERT_TRUE(r.Pump(3));
  EXPECT_EQ(r.values, (std::vector{nvAborted, nvSuperseded, nvSuccessful}));
  r.player.Play();
  r.player.Close();
  r.player.Close();  // closed already: nothing
  ASSERT_TRUE(r.Pump(4));
  EXPECT_EQ(r.values.back(), nvAborted);
  // A fifth notice could only come from the second Close.
  EXPECT_FALSE(r.Pump(5, 0.2));
}

TEST(MediaPlayer, WavePlaysToItsEnd) {
  TempFolder dir;
  // 0.1 s of 8-bit mono silence at 8 kHz.
  std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                   ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x40, 0x1F, 0,    0,   0x40, 0x1F,
                                   0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0x20, 0x03, 0,   0};
  // Unsigned 8-bit samples rest at 0x80, not 0. The 800 bytes match the data size in the header
  // (0x0320) and last 100 ms at 8000 bytes a second.
  wav.resize(wav.size() + 800, 0x80);
  // The RIFF size leaves out the first 8 bytes: 44 of header and 800 of data make 844, so 836
  // (0x0344) is stored low byte first, as 0x44 and 0x03.
  wav[4] = static_cast<std::uint8_t>(wav.size() - 8);
  wav[5] = static_cast<std::uint8_t>((wav.size() - 8) >> 8);
  Recorder r;
  r.player.SetFileName(dir.Write("s.WAV", wav));
  r.player.Open();
  EXPECT_EQ(r.player.Length(), 100);
  EXPECT_EQ(r.player.DeviceType(), "waveaudio");
  r.player.Play();
  ASSERT_TRUE(r.Pump(1));
  EXPECT_EQ(r.values, std::vector{nvSuccessful});
}

TEST(MediaPlayer, TheDeviceFollowsTheFile) {
  using namespace media::testing;
  TempFolder dir;
  SongRecipe song;
  song.tracks.push_back(SongTrack{0, 0, 0, 0, "", {Note(60, 48, 24), End()}});
  Recorder r;
  EXPECT_EQ(r.player.DeviceType(), "");
  for (const char* name : {"a.RCP", "b.g36", "c.mid"}) {
    // Both songs come from one recipe and differ only in form, so they share the length of 500;
    // c.mid holds a 0.1 s note instead.
    song.form = name[0] == 'b' ? SongForm::kG36 : SongForm::kRcp;
    r.player.SetFileName(name[0] == 'c' ? dir.Write(name, OneNote(0.1)) : dir.Write(name, WriteSong(song)));
    r.player.Open();
    EXPECT_EQ(r.player.DeviceType(), "sequencer") << name;
    EXPECT_EQ(r.player.Length(), name[0] == 'c' ? 100 : 500) << name;
  }
  r.player.Close();
  EXPECT_EQ(r.player.DeviceType(), "");
}

// A Recomposer song cut inside its header.
std::vector<std::uint8_t> RecomposerStub() {
  std::string magic = "RCM-PC98V2.0(C)COME ON MUSIC\r\n";
  std::vector<std::uint8_t> b(magic.begin(), magic.end());
  // The signature stays whole and only padding follows it.
  b.resize(600, 0x20);
  return b;
}

// Catches EMCIDeviceError alone; an exception of another type escapes and fails the test.
std::string MessageOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const EMCIDeviceError& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(MediaPlayer, ErrorTexts) {
  TempFolder dir;
  Recorder r;
  TMediaPlayer& p = r.player;
  EXPECT_EQ(MessageOf([&] { p.Play(); }), "MCI ﾃﾞﾊﾞｲｽがありません");
  EXPECT_EQ(MessageOf([&] { p.Stop(); }), "MCI ﾃﾞﾊﾞｲｽがありません");
  EXPECT_EQ(MessageOf([&] { p.Close(); }), "(no error)");

  struct Row {
    std::string file;
    std::string message;
  };
  std::string big = dir.Write("big.mid", OneNote(1));
  std::filesystem::resize_file(big, media::kMaxMidiFileBytes + 1);
  const std::vector<Row> rows = {
      {dir.Path("gone.mid"), "ﾌｧｲﾙ " + dir.Path("gone.mid") + " が見つかりません"},
      {dir.Write("cut.mid", {'M', 'T', 'h', 'd', 0, 0}),
       "ﾌｧｲﾙ " + dir.Path("cut.mid") + " は壊れているか、正しい形式ではありません"},
      {dir.Write("noise.wav", {1, 2, 3, 4, 5}),
       "ﾌｧｲﾙ " + dir.Path("noise.wav") + " は壊れているか、正しい形式ではありません"},
      {dir.Write("song.mcp", OneNote(1)), "ﾌｧｲﾙ " + dir.Path("song.mcp") + " はこのﾃﾞﾊﾞｲｽでは再生できません"},
      {dir.Write("song.rcp", RecomposerStub()),
       "ﾌｧｲﾙ " + dir.Path("song.rcp") + " は壊れているか、正しい形式ではありません"},
      {big, "ﾌｧｲﾙ " + big + " は大きすぎて再生できません (32 MB まで)"},
      // Found, but no file to read: said as what it is.
      {dir.Path("pipe.mid"),
       "ﾌｧｲﾙ " + dir.Path("pipe.mid") + " は通常のファイルではありません (名前付きパイプ)"},
      {dir.Path("pipe.wav"),
       "ﾌｧｲﾙ " + dir.Path("pipe.wav") + " は通常のファイルではありません (名前付きパイプ)"},
      {dir.Path("folder.mid"),
       "ﾌｧｲﾙ " + dir.Path("folder.mid") + " は通常のファイルではありません (フォルダ)"},
  };
  ASSERT_EQ(::mkfifo(dir.Path("pipe.mid").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.Path("pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("folder.mid"));
  p.SetFileName(dir.Write("good.mid", OneNote(1)));
  p.Open();
  p.Play();
  for (const Row& row : rows) {
    p.SetFileName(row.file);
    EXPECT_EQ(MessageOf([&] { p.Open(); }), row.message);
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.FileName(), row.file);  // keeps the name that failed
    EXPECT_EQ(MessageOf([&] { p.Play(); }), "MCI ﾃﾞﾊﾞｲｽがありません");
  }
  ASSERT_TRUE(r.Pump(1));  // the good file's playing ended at the first failed Open
  EXPECT_EQ(r.values, std::vector{nvAborted});
}

TEST(MediaPlayer, MissingSoundFontAndMissingDeviceAreReportedByOpen) {
  TempFolder dir;
  std::string midi = dir.Write("p.mid", OneNote(0.1));
  ::setenv("ORVELLA_SOUNDFONT", dir.Path("none.sf2").c_str(), 1);
  {
    TMediaPlayer p(nullptr);
    p.SetFileName(midi);
    EXPECT_EQ(MessageOf([&] { p.Open(); }), "ｻｳﾝﾄﾞﾌｫﾝﾄ " + dir.Path("none.sf2") +
                                                " を読み込めません\nSoundFont " + dir.Path("none.sf2") +
                                                " does not exist");
  }
  ::setenv("ORVELLA_SOUNDFONT", media::testing::kTestFont, 1);
  ::setenv("ORVELLA_AUDIO_DRIVER", "no-such-driver", 1);
  {
    TMediaPlayer p(nullptr);
    p.SetFileName(midi);
    // The box says what happened in Japanese; its second line names the
    // driver, says why and lists the drivers SDL has.
    const std::string text = MessageOf([&] { p.Open(); });
    EXPECT_EQ(text.rfind("ｵｰﾃﾞｨｵ ﾃﾞﾊﾞｲｽを開けません\naudio driver no-such-driver: ", 0), 0u) << text;
    EXPECT_NE(text.find("SDL offers: "), std::string::npos) << text;
    EXPECT_NE(text.find("dummy"), std::string::npos) << text;
  }
  ::setenv("ORVELLA_AUDIO_DRIVER", "dummy", 1);
}

TEST(MediaPlayer, NoticeOfADestroyedPlayerIsDropped) {
  TempFolder dir;
  // Declared outside the player's scope, since the handler refers to it and the queue is emptied
  // after the player is gone.
  bool called = false;
  {
    TMediaPlayer p(nullptr);
    p.SetOnNotify([&](TObject*) { called = true; });
    p.SetFileName(dir.Write("p.mid", OneNote(0.01)));
    p.Open();
    p.Play();
    Sleep(200);  // ended: its notice waits in the queue
  }
  win::MSG msg;
  while (win::PeekMessage(&msg, true)) win::DispatchMessage(msg);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vcl
