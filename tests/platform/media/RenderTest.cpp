// orvella-render, run as a user runs it, and the rendering under it: the WAV
// file holds the player's own sound, and a rendering that fails or is
// cancelled leaves no file behind (nor removes a target that is no file).
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MediaError.h"
#include "platform/media/WaveRender.h"
#include "tests/platform/media/Fixtures.h"

namespace media::testing {
namespace {

struct CommandResult {
  int status;
  std::string err;
};

// Runs orvella-render with `args`, its standard error into a file.
CommandResult RenderCommand(const TempFolder& dir, const std::string& args, const std::string& env = "") {
  const std::string err = dir.Path("stderr");
  const int raw = std::system((env + " " + ORVELLA_RENDER + " " + args + " 2>" + err).c_str());
  std::vector<std::uint8_t> b = ReadWholeFile(err);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(b.begin(), b.end())};
}

std::vector<float> ReadWave(const std::string& path, SF_INFO& info) {
  info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, samples.data(), info.frames);
  sf_close(f);
  return samples;
}

// What is in a folder, by name.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A short song with what makes a rendering differ when the player's path is
// not followed: programs, a GS exclusive, a dense chord, a held pedal whose
// release rings on after the last event.
std::vector<std::uint8_t> Song() {
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 48}).Event(0, {0xC1, 0}).Event(0, {0xB1, 64, 127});
  t.SysEx(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x04, 0x0B});  // reverb macro
  for (std::uint8_t k = 0; k < 24; ++k) t.Event(0, {0x90, static_cast<std::uint8_t>(48 + k), 90});
  t.Event(0, {0x91, 36, 120});
  t.Event(480, {0x91, 36, 0});
  for (std::uint8_t k = 0; k < 24; ++k)
    t.Event(k == 0 ? 240 : 0, {0x80, static_cast<std::uint8_t>(48 + k), 0});
  return WriteSmf(0, 480, {t.End()});
}

TEST(Render, TheWaveIsThePlayersSound) {
  TempFolder dir;
  const std::string song = dir.Write("song.mid", Song());
  CommandResult r =
      RenderCommand(dir, "--soundfont " + std::string(kTestFont) + " " + song + " " + dir.Path("out.wav"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  SF_INFO info;
  std::vector<float> wave = ReadWave(dir.Path("out.wav"), info);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  // The player: the engine fed as the audio stream feeds it.
  int ended = 0;
  Engine engine(EngineOptions{"", kTestFont, false}, [&] { ++ended; });
  engine.Open(song);
  engine.Play();
  std::vector<float> played;
  std::vector<float> block(2 * 1024);
  while (ended == 0 && played.size() < 44100u * 2 * 20) {
    engine.Render(block.data(), 1024);
    played.insert(played.end(), block.begin(), block.end());
  }
  ASSERT_EQ(ended, 1);
  // The file ends where the player's sound ended, within its last block,
  // and holds the same samples within the rounding to 16 bits.
  ASSERT_LE(wave.size(), played.size());
  EXPECT_GT(wave.size() + 2 * 1024, played.size());
  EXPECT_GT(wave.size(), 44100u * 2 * 2);  // the pedal's release after the 0.75 s of events
  float largest = 0, peak = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    largest = std::max(largest, std::fabs(wave[i] - std::clamp(played[i], -1.0f, 1.0f)));
    peak = std::max(peak, std::fabs(wave[i]));
  }
  for (std::size_t i = wave.size(); i < played.size(); ++i) EXPECT_EQ(played[i], 0.0f);
  EXPECT_GT(peak, 0.05f);
  EXPECT_LE(largest, 1.0f / 32768 + 1e-6f);
}

// --loops: a song's loop (CC 111 at 0.5 s, the piece to 1.5 s) as often as
// asked, then the 5 s fade; 0 plays it as written.
TEST(Render, LoopsPlayAsOftenAsAsked) {
  TempFolder dir;
  SmfTrack t;
  t.Tempo(0, 500000).Event(0, {0xC0, 0}).Event(480, {0xB0, 111, 0}).Event(0, {0x90, 60, 100});
  t.Event(288, {0x80, 60, 0}).End(672);
  const std::string song = dir.Write("loop.mid", WriteSmf(0, 480, {t}));
  for (auto [loops, seconds] : {std::pair{0, 1.5}, std::pair{1, 6.5}, std::pair{3, 8.5}}) {
    const std::string out = dir.Path("loops" + std::to_string(loops) + ".wav");
    CommandResult r = RenderCommand(dir, "--soundfont " + std::string(kTestFont) + " --loops " +
                                             std::to_string(loops) + " " + song + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    SF_INFO info;
    ReadWave(out, info);
    // The piece's length, then its tail until the sound has died away.
    EXPECT_GE(info.frames, static_cast<sf_count_t>(seconds * 44100)) << loops;
    EXPECT_LT(info.frames, static_cast<sf_count_t>((seconds + 3) * 44100)) << loops;
  }
}

// Each failure: exit status 1, a message that names the trouble, and no
// file of ours left anywhere (the temporary folder included).
TEST(Render, FailuresSayWhyAndLeaveNoFile) {
  TempFolder dir;
  const std::string song = dir.Write("song.mid", OneNote(0.1));
  dir.Write("text.mid", {'h', 'e', 'l', 'l', 'o'});
  std::filesystem::create_directories(dir.Path("tmp"));
  std::filesystem::create_directories(dir.Path("out"));
  const std::string env = "TMPDIR=" + dir.Path("tmp");
  struct Row {
    std::string args;
    std::string message;
  };
  const std::string font = " --soundfont " + std::string(kTestFont) + " ";
  const Row rows[] = {
      {font + song + " " + dir.Path("no/such/folder/out.wav"), "cannot write the file"},
      {font + song + " /dev/full", "/dev/full: cannot write the file"},
      {font + dir.Path("none.mid") + " " + dir.Path("out/x.wav"), "cannot read the file"},
      {font + dir.Path("text.mid") + " " + dir.Path("out/x.wav"), "not a MIDI file or Recomposer song"},
      {"--soundfont " + dir.Path("text.mid") + " " + song + " " + dir.Path("out/x.wav"),
       "cannot load the SoundFont"},
      {"--reset MT32 " + song + " " + dir.Path("out/x.wav"), "no such reset"},
      {"--loud " + song + " " + dir.Path("out/x.wav"), "unknown option --loud"},
      {"--loops forever " + song + " " + dir.Path("out/x.wav"), "a number of loops from 0 to 100"},
      {"--loops 101 " + song + " " + dir.Path("out/x.wav"), "a number of loops from 0 to 100"},
      {song, "usage: orvella-render"},
  };
  for (const Row& row : rows) {
    CommandResult r = RenderCommand(dir, row.args, env);
    EXPECT_EQ(r.status, 1) << row.args;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.args << ": " << r.err;
    EXPECT_TRUE(Names(dir.Path("tmp")).empty()) << row.args;
    EXPECT_TRUE(Names(dir.Path("out")).empty()) << row.args;
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A disk that fills up midway: a file system of 64 KiB of its own (in a
// mount namespace of the command's own, where that is allowed).
TEST(Render, FullDiskLeavesNoPartialFile) {
  TempFolder dir;
  const std::string song = dir.Write("song.mid", OneNote(2));
  std::filesystem::create_directories(dir.Path("small"));
  const std::string script = "mount -t tmpfs -o size=64k tmpfs " + dir.Path("small") + " || exit 77; " +
                             ORVELLA_RENDER + " --soundfont " + kTestFont + " " + song + " " +
                             dir.Path("small/out.wav") + " 2>" + dir.Path("stderr") + "; status=$?; ls -A " +
                             dir.Path("small") + " >" + dir.Path("left") + "; exit $status";
  const int raw = std::system(("unshare -m sh -c '" + script + "' 2>/dev/null").c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (status == 77) GTEST_SKIP() << "no right to mount a file system here";
  EXPECT_EQ(status, 1);
  std::vector<std::uint8_t> err = ReadWholeFile(dir.Path("stderr"));
  EXPECT_NE(std::string(err.begin(), err.end()).find("cannot write the file"), std::string::npos);
  EXPECT_TRUE(ReadWholeFile(dir.Path("left")).empty());
}

// A target that is there already is replaced whole, through a link to it
// the file it leads to; a device is written in place and stays.
TEST(Render, TargetsAreReplacedWholeOrWrittenInPlace) {
  TempFolder dir;
  const std::string song = dir.Write("song.mid", OneNote(0.1));
  const std::string old = dir.Write("old.wav", {'o', 'l', 'd'});
  std::filesystem::create_symlink(old, dir.Path("link.wav"));
  const std::string font = "--soundfont " + std::string(kTestFont) + " ";
  ASSERT_EQ(RenderCommand(dir, font + song + " " + dir.Path("link.wav")).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.wav")));
  SF_INFO info;
  EXPECT_FALSE(ReadWave(old, info).empty());
  CommandResult r = RenderCommand(dir, font + song + " /dev/null");
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Cancelled by its progress function: false, the old file as it was, and
// nothing else beside it.
TEST(Render, CancelledRenderingLeavesTheOldFile) {
  TempFolder dir;
  const std::string song = dir.Write("song.mid", OneNote(5));
  const std::string out = dir.Write("out.wav", {'o', 'l', 'd'});
  std::int64_t seen = 0, length = 0;
  RenderOptions options;
  options.soundFont = kTestFont;
  EXPECT_FALSE(RenderToWave(song, out, options, [&](std::int64_t done, std::int64_t total) {
    seen = done;
    length = total;
    return done < 44100;
  }));
  EXPECT_GE(seen, 44100);
  EXPECT_EQ(length, 5 * 44100);
  EXPECT_EQ(ReadWholeFile(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Names(std::filesystem::path(out).parent_path().string()),
            (std::vector<std::string>{"out.wav", "song.mid"}));
}

}  // namespace
}  // namespace media::testing
