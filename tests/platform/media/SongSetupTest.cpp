// A song's own set-up: its SoundFont stacked above the chosen one for that
// song and dropped after it (a damaged or huge one refused, once), its SysEx
// file sent before it with the settle after, and the reset "Auto".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/Engine.h"
#include "platform/media/MidiFile.h"
#include "platform/media/Piece.h"
#include "platform/media/SongSetup.h"
#include "tests/platform/media/Fixtures.h"

namespace media {
namespace {

using testing::kTestFont;
using testing::OneNote;
using testing::TempFolder;
namespace fs = std::filesystem;

TEST(SongSetup, OwnSoundFontIsStackedForItsSongAndDroppedAfter) {
  TempFolder dir;
  // copy_file does not create missing folders, so all four must be there before the fonts go in.
  fs::create_directories(dir.Path("named"));
  fs::create_directories(dir.Path("only"));
  fs::create_directories(dir.Path("two"));
  fs::create_directories(dir.Path("plain"));
  // `named` keeps the capitals of the file on disk. The engine must report that spelling, not a
  // path built from song.mid.
  const std::string named = dir.Path("named/SONG.SF2"), only = dir.Path("only/pack.sf2");
  fs::copy_file(kTestFont, named);
  fs::copy_file(kTestFont, only);
  fs::copy_file(kTestFont, dir.Path("two/a.sf2"));
  fs::copy_file(kTestFont, dir.Path("two/b.sf2"));
  for (const char* folder : {"named", "only", "two", "plain"})
    dir.Write(std::string(folder) + "/song.mid", OneNote(0.2));
  // One engine opens all the rows, so their order matters: plain follows named and two follows
  // only, and each passes only if the font of the song before has gone from the list.
  Engine engine(EngineOptions{"", kTestFont, false}, [] {});
  struct Row {
    const char* song;
    std::vector<std::string> fonts;  // the top first
  };
  const Row rows[] = {{"named/song.mid", {named, kTestFont}},
                      {"plain/song.mid", {kTestFont}},
                      {"only/song.mid", {only, kTestFont}},
                      {"two/song.mid", {kTestFont}}};  // two fonts and neither named: none is the song's
  for (const Row& row : rows) {
    engine.Open(dir.Path(row.song));
    EXPECT_EQ(engine.SoundFonts(), row.fonts) << row.song;
    // Finding no font, or two that leave the choice open, does not count as a refusal.
    EXPECT_FALSE(engine.TakeRefusedSongFont()) << row.song;
  }
  // With no song open the chosen font stays loaded. The last row added none of its own, so the
  // list is the same before and after the close.
  engine.Close();
  EXPECT_EQ(engine.SoundFonts(), (std::vector<std::string>{kTestFont}));
}

TEST(SongSetup, DamagedOrHugeOwnSoundFontIsRefusedOnceAndTheChosenPlays) {
  TempFolder dir;
  fs::create_directories(dir.Path("damaged"));
  fs::create_directories(dir.Path("huge"));
  // Both look like SoundFonts by their first bytes.
  std::vector<std::uint8_t> header = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 's', 'f', 'b', 'k'};
  std::vector<std::uint8_t> damaged = header;
  // The 12 header bytes stay and 4084 filler bytes follow, so the damage shows only past the
  // signature.
  damaged.resize(4096, 0x5A);
  dir.Write("damaged/song.sf2", damaged);
  dir.Write("huge/song.sf2", header);
  // One byte over the limit is the smallest size that must be refused. resize_file needs an
  // existing file, so the header is written first.
  fs::resize_file(dir.Path("huge/song.sf2"), kMaxSongFontBytes + 1);  // sparse
  for (const char* folder : {"damaged", "huge"}) dir.Write(std::string(folder) + "/song.mid", OneNote(0.2));
  Engine engine(EngineOptions{"", kTestFont, false}, [] {});
  for (const char* folder : {"damaged", "huge"}) {
    const std::string song = dir.Path(std::string(folder) + "/song.mid");
    engine.Open(song);
    // Taking the path also clears it, so this check must come before the one that expects nothing.
    EXPECT_EQ(engine.TakeRefusedSongFont(), dir.Path(std::string(folder) + "/song.sf2")) << folder;
    EXPECT_FALSE(engine.TakeRefusedSongFont()) << folder;  // told once
    EXPECT_EQ(engine.SoundFonts(), (std::vector<std::string>{kTestFont})) << folder;
    engine.Play();
    // Render is given a count of frames, and each takes two floats: 1024 frames fill 2048.
    std::vector<float> buffer(2 * 1024);
    float peak = 0;
    // The peak is kept over eight blocks, 8192 frames in all, so a quiet first block does not fail
    // the test.
    for (int i = 0; i < 8; ++i) {
      engine.Render(buffer.data(), 1024);
      for (float v : buffer) peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 0.01f) << folder;  // the chosen font plays
  }
}

TEST(SongSetup, SysExFileGoesBeforeTheSongWithTheSettleAfter) {
  TempFolder dir;
  dir.Write("song.mid", OneNote(0.2));
  // Junk, a GS reset, GM System On, and a message left open at the end.
  dir.Write("Song.Syx", {0x00, 0x13, 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41,
                         0xF7, 0x20, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0x01, 0x02});
  // The last argument is the settle in microseconds.
  Piece piece = Piece::Load(dir.Path("song.mid"), 44100, 80000);
  const auto& events = piece.song.events;
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].status, 0xF0);
  // The length leaves out the F0 and the F7: 41 to 41 is nine bytes, and 7E 7F 09 01 below is
  // four.
  EXPECT_EQ(events[0].sysexLength, 9u);
  EXPECT_EQ(events[0].micros, 0);
  EXPECT_EQ(events[1].status, 0xF0);
  EXPECT_EQ(events[1].sysexLength, 4u);
  // The song's own first event comes third, so the stray bytes and the unfinished message have
  // left no event.
  EXPECT_EQ(events[2].status, 0xC0);
  EXPECT_EQ(events[2].micros, 80000);
  // The settle moves the whole song: 80000 plus the 200000 of its note.
  EXPECT_EQ(piece.song.lengthMicros, 280000);
  // The next song, without a file of its own, has none of it.
  fs::create_directories(dir.Path("other"));
  // Song.Syx lies in the parent folder, which must not count for a song in a subfolder.
  Piece other = Piece::Load(dir.Write("other/song.mid", OneNote(0.2)), 44100, 80000);
  EXPECT_EQ(other.song.events[0].status, 0xC0);
  EXPECT_EQ(other.song.events[0].micros, 0);
}

TEST(SongSetup, AutoResetIsNoneForASongWithItsOwnAndGsOtherwise) {
  // The SysEx and the note-on share tick 0 in both cases, so only their order in the track tells a
  // reset before the first note from one after it.
  auto song = [](std::vector<std::uint8_t> sysex, bool afterNote) {
    SmfTrack t;
    t.Tempo(0, 500000);
    if (!afterNote) t.SysEx(0, sysex);
    t.Event(0, {0x90, 60, 100});
    if (afterNote) t.SysEx(0, sysex);
    return ParseMidiFile(WriteSmf(0, 480, {t.Event(480, {0x80, 60, 0}).End()}));
  };
  struct Row {
    const char* what;
    std::vector<std::uint8_t> sysex;
    bool afterNote;
    ResetKind want;
  };
  // The bytes stand without F0 and F7. In the GS and MT-32 rows the last byte is a checksum over
  // address and data: 40+00+7F+00 is BF, its low seven bits are 3F, and 80-3F gives 41. The last
  // row begins with the same four bytes as the GS reset, so matching those alone is not enough.
  const Row rows[] = {
      {"GS reset", {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}, false, ResetKind::kNone},
      {"GM System On", {0x7E, 0x7F, 0x09, 0x01}, false, ResetKind::kNone},
      {"GM2 System On", {0x7E, 0x7F, 0x09, 0x03}, false, ResetKind::kNone},
      {"XG System On", {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}, false, ResetKind::kNone},
      {"MT-32 reset", {0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x00, 0x01}, false, ResetKind::kNone},
      {"a reset after the first note", {0x7E, 0x7F, 0x09, 0x01}, true, ResetKind::kGs},
      {"another message", {0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x04, 0x0B}, false, ResetKind::kGs},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ResolveReset(ResetKind::kAuto, song(row.sysex, row.afterNote)), row.want) << row.what;
  // The same song gives kNone under Auto, so its own reset must not override a named choice.
  EXPECT_EQ(ResolveReset(ResetKind::kGm, song(rows[0].sysex, false)),
            ResetKind::kGm);  // a choice of its own stays
  // The name is read in lower case but shown with a capital.
  EXPECT_EQ(ResetFromName("auto"), ResetKind::kAuto);
  EXPECT_STREQ(ResetName(ResetKind::kAuto), "Auto");
}

}  // namespace
}  // namespace media
