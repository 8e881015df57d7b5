// The converter command, run as a user runs it: its exit status, its
// messages, and the MIDI file it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/media/MidiFile.h"
#include "tests/platform/media/Fixtures.h"
#include "tests/platform/media/RcpSongWriter.h"

namespace media::testing {
namespace {

// Runs the converter as a child process and judges it by what a shell user would see. Each test
// builds its input in a temporary folder, and Rcp2mid runs the command and returns exit status,
// standard output and standard error as one CommandResult. A converted song is then read back
// through ParseMidiFile, so the check covers its events and timing and not its raw bytes.
struct CommandResult {
  int status;
  std::string out, err;
};

// Runs the command with its standard output and error into files.
CommandResult Rcp2mid(const TempFolder& dir, const std::string& args) {
  const std::string out = dir.Path("stdout"), err = dir.Path("stderr");
  // Each run overwrites the same two capture files, so their text is read into the result before
  // another run can replace it.
  const int raw = std::system((std::string(ORVELLA_RCP2MID) + " " + args + " >" + out + " 2>" + err).c_str());
  auto slurp = [](const std::string& path) {
    std::vector<std::uint8_t> b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
  };
  // system() returns a wait status, not the exit code; a command that did not exit normally gives
  // -1, which no real exit code (0 to 255) equals.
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
  // One more than the two tracks of the recipe.
  EXPECT_EQ(song.tracks, 3);
  ASSERT_EQ(song.events.size(), 4u);
  // Both notes start at time 0, so the second track's note-on comes right after the first's.
  EXPECT_EQ(song.events[1].status, 0x91);
  EXPECT_EQ(song.lengthMicros, 1000000);

  // The song still names the absent control file, so an empty standard error shows that -q
  // silences the warning.
  r = Rcp2mid(dir, "-q " + dir.Path("song.g36") + " " + dir.Path("quiet.mid"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Rcp2mid, RefusesWhatIsNoSongWithAMessageAndNoFile) {
  TempFolder dir;
  SongRecipe s;
  s.tracks.push_back(SongTrack{0, 0, 0, 0, "", {Note(60, 48, 24), End()}});
  std::vector<std::uint8_t> song = WriteSong(s);
  // The iterator range needs a written song of at least 700 bytes.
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
    // The rows share one folder, so an x.mid left by one row would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.mid")));
  }
}

TEST(Rcp2mid, HelpSaysWhatItDoes) {
  TempFolder dir;
  CommandResult r = Rcp2mid(dir, "--help");
  EXPECT_EQ(r.status, 0);
  // Requested help goes to standard output, whereas the usage text for a missing argument goes to
  // standard error.
  EXPECT_NE(r.out.find("usage: orvella-rcp2mid"), std::string::npos);
  EXPECT_NE(r.out.find("standard MIDI file"), std::string::npos);
}

}  // namespace
}  // namespace media::testing
