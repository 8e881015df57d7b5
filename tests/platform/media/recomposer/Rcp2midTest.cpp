// The converter command, run as a user runs it: its exit status, its
// messages, and the MIDI file it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/media/MidiFile.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/recomposer/RcpSongWriter.h"

namespace media::testing {
namespace {

// Runs the converter binary as a child process and judges it from outside. The tests put their
// input into a temporary folder, mostly a song from WriteSong, and Rcp2mid passes the arguments
// through the shell and hands back a CommandResult. The exit status, the captured texts and what
// is left on disk are then compared. A status of -1 stands for a command that did not exit
// normally, so it matches none of the expected codes.
struct CommandResult {
  int status;
  std::string out, err;
};

// Runs the command with its standard output and error into files.
CommandResult Rcp2mid(const TempFolder& dir, const std::string& args) {
  // Both captures lie in the test's own folder and the shell truncates them on each run, so a
  // result holds the text of its own run only.
  const std::string out = dir.Path("stdout"), err = dir.Path("stderr");
  // The arguments reach the shell unquoted, so the paths in them must hold no spaces or shell
  // characters.
  const int raw = std::system((std::string(ORVELLA_RCP2MID) + " " + args + " >" + out + " 2>" + err).c_str());
  auto slurp = [](const std::string& path) {
    std::vector<std::uint8_t> b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(Rcp2mid, ConvertsASongToAFormatOneMidiFile) {
  TempFolder dir;
  SongRecipe s;
  s.form = SongForm::kG36;
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "one", {Note(60, 48, 24), End()}});
  s.tracks.push_back(SongTrack{1, 0, 0, 0, "two", {Note(64, 96, 24), End()}});
  s.gsd = "NONE.GSD";
  dir.Write("song.g36", WriteSong(s));
  CommandResult r = Rcp2mid(dir, dir.Path("song.g36") + " " + dir.Path("song.mid"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("control file not found: NONE.GSD"), std::string::npos) << r.err;  // a warning only
  MidiSong song = ParseMidiFile(ReadWholeFile(dir.Path("song.mid")));
  EXPECT_EQ(song.format, 1);
  // The song's two tracks and one the converter adds; the control file that was not found adds
  // none.
  EXPECT_EQ(song.tracks, 3);
  // An on and an off for each of the two notes. Both notes start at tick 0, so the second event is
  // track two's note on: 0x90 plus channel 1.
  ASSERT_EQ(song.events.size(), 4u);
  EXPECT_EQ(song.events[1].status, 0x91);
  // The longer track counts: 96 ticks at 48 a beat are two beats, and tempo 120 gives 500 000 µs
  // to each.
  EXPECT_EQ(song.lengthMicros, 1000000);

  // The same song with the same control file absent, so an empty error text shows that -q silences
  // the warning.
  r = Rcp2mid(dir, "-q " + dir.Path("song.g36") + " " + dir.Path("quiet.mid"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Rcp2mid, RefusesWhatIsNoSongWithAMessageAndNoFile) {
  TempFolder dir;
  SongRecipe s;
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "", {Note(60, 48, 24), End()}});
  std::vector<std::uint8_t> song = WriteSong(s);
  // 700 bytes end inside the 0x586-byte header but keep the signature, so the song is recognised
  // and then refused as damaged.
  dir.Write("cut.rcp", std::vector<std::uint8_t>(song.begin(), song.begin() + 700));
  dir.Write("text.rcp", {'h', 'e', 'l', 'l', 'o'});
  struct Row {
    std::string args, message;
  };
  const Row rows[] = {
      {dir.Path("text.rcp") + " " + dir.Path("x.mid"), "not a Recomposer song"},
      {dir.Path("cut.rcp") + " " + dir.Path("x.mid"), "damaged beyond use"},
      {dir.Path("absent.rcp") + " " + dir.Path("x.mid"), "cannot read"},
      {dir.Path("cut.rcp"), "usage:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    CommandResult r = Rcp2mid(dir, row.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    // The rows share one target name, so a file left by one row would fail the rows after it too.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.mid")));
  }
}

// A target the converter cannot write, or must not remove: whatever was
// there stays. Writing fails on a copy of /dev/full's device, and on a file
// past the size limit of the command's shell (RLIMIT_FSIZE, its signal
// ignored).
TEST(Rcp2mid, AFailedWriteLeavesTheTargetAsItWas) {
  TempFolder dir;
  SongRecipe s;
  std::vector<Ev> notes;
  // 2000 notes need at least 4000 events of three bytes or more, about 12 000 bytes, which is well
  // past the size limit set below.
  for (int i = 0; i < 2000; ++i) notes.push_back(Note(static_cast<std::uint8_t>(40 + i % 40), 12, 6));
  notes.push_back(End());
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "", notes});
  dir.Write("song.rcp", WriteSong(s));
  const std::string song = dir.Path("song.rcp");
  auto content = [](const std::string& path) {
    std::vector<std::uint8_t> b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
  };
  CommandResult r;
  {
    SCOPED_TRACE("an existing file, and writing fails halfway (the file size limit)");
    dir.Write("keep.mid", {'o', 'l', 'd'});
    // Rcp2mid puts the converter first on the command line, so this case builds its own. An
    // ignored signal stays ignored across exec, which makes the write return an error instead of
    // killing the process, and exec makes the exit status the converter's own.
    const std::string cmd = "sh -c 'trap \"\" XFSZ; ulimit -f 4; exec " + std::string(ORVELLA_RCP2MID) +
                            " -q " + song + " " + dir.Path("keep.mid") + "' >" + dir.Path("stdout") + " 2>" +
                            dir.Path("stderr");
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << content(dir.Path("stderr"));
    EXPECT_NE(content(dir.Path("stderr")).find("cannot write"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(dir.Path("keep.mid")))
        << "the converter removed the file it failed to write";
    EXPECT_EQ(content(dir.Path("keep.mid")), "old");
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
      EXPECT_EQ(entry.path().filename().string().find(".keep.mid."), std::string::npos)
          << "a temporary file was left: " << entry.path();
  }
  {
    SCOPED_TRACE("the input given as the output");
    const std::string before = content(song);
    r = Rcp2mid(dir, song + " " + song);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("same file"), std::string::npos) << r.err;
    EXPECT_EQ(content(song), before);
  }
  {
    SCOPED_TRACE("a FIFO: written in place and left");
    const std::string fifo = dir.Path("pipe.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO blocks until its other end is open, so the reading side needs its own thread.
    // `got` may be read only after the join.
    std::thread reader([&] {
      std::FILE* f = std::fopen(fifo.c_str(), "rb");
      if (f == nullptr) return;
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) got.append(buf, n);
      std::fclose(f);
    });
    r = Rcp2mid(dir, "-q " + song + " " + fifo);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(got.substr(0, 4), "MThd");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    // A regular file renamed over the path would fail here, even with the right bytes delivered.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  // Making a device node needs root, so other users skip this case. The node is a private one,
  // which keeps the system's /dev/full out of reach of a removal.
  if (::geteuid() == 0) {
    SCOPED_TRACE("a device that is full (a node of /dev/full's device)");
    const std::string full = dir.Path("full");
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    r = Rcp2mid(dir, "-q " + song + " " + full);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(full.c_str(), &st), 0) << "the device node was removed";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  {
    SCOPED_TRACE("an existing file replaced once the new one is whole");
    dir.Write("keep.mid", {'o', 'l', 'd'});
    // chmod is not subject to the umask, so the mode is exactly 0640 before the run.
    ASSERT_EQ(::chmod(dir.Path("keep.mid").c_str(), 0640), 0);
    r = Rcp2mid(dir, "-q " + song + " " + dir.Path("keep.mid"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(content(dir.Path("keep.mid")).substr(0, 4), "MThd");
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("keep.mid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file's mode was not kept";
  }
}

TEST(Rcp2mid, HelpSaysWhatItDoes) {
  TempFolder dir;
  // Help asked for goes to standard output with status 0, while the usage text for wrong arguments
  // is expected on standard error with a failing status.
  CommandResult r = Rcp2mid(dir, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: orvella-rcp2mid"), std::string::npos);
  EXPECT_NE(r.out.find("standard MIDI file"), std::string::npos);
}

}  // namespace
}  // namespace media::testing
