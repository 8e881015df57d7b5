// Recomposer songs in the play list: listed after the MIDI files, played like
// them, and entry 0 when an archive holds no MIDI file but a song.
#include "platform/media/Engine.h"
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

using Playlist = PlaylistFixture;

TEST_F(Playlist, AnLzhHoldingOnlyARecomposerSongPlaysIt) {
  Drop({Fixture("playlist/rcponly.lzh")});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Items(), (std::vector<std::string>{"TUNE.RCP"}));
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/TUNE.RCP");
  EXPECT_TRUE(Fmain->mp->Playing());
  // The song ends at 288 of its 48-a-beat ticks at 120 per minute.
  EXPECT_EQ(Fmain->mp->Length(), 3000);
  // Its program change reaches the synth, and the position moves on.
  const long long at = Fmain->mp->Position();
  ASSERT_TRUE(PumpUntil([] { return Fmain->mp->Engine().ChannelProgram(0) == 5; }));
  ASSERT_TRUE(PumpUntil([at] { return Fmain->mp->Position() > at + 200; }));
  EXPECT_TRUE(Fmain->mp->Playing());
}

TEST_F(Playlist, WithoutMidiFilesTheFirstSongIsEntryZeroAndSongsArePieces) {
  Drop({Fixture("playlist/texts.zip")});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Items(), (std::vector<std::string>{"b.rcp", "readme.txt", "notes.doc", "info.hed"}));
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/b.rcp");
  EXPECT_TRUE(Fmain->mp->Playing());

  // "次" shows the readme with the song playing on; "前" plays the song again.
  Click(Fmain->BNext);
  EXPECT_EQ(Selection(), 1);
  EXPECT_TRUE(ViewerShown());
  EXPECT_TRUE(Fmain->mp->Playing());
  FMemo->Hide();
  ASSERT_TRUE(PumpUntil([] { return Fmain->mp->Position() > 300; }));
  Click(Fmain->BPrev);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/b.rcp");
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_LT(Fmain->mp->Position(), 300);  // opened again from its start
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Playlist, SongsOfEveryRecomposerKindAreListedAfterTheMidiFiles) {
  Drop({Fixture("playlist/songs.zip")});
  // The same song under each name, and a nested archive whose opening lists
  // the work folder again.
  const fs::path work = Work();
  for (const char* name : {"d.g18", "e.G36", "f.R36"}) fs::copy_file(work / "b.rcp", work / name);
  fs::copy_file(Fixture("playlist/nested.lzh"), work / "x.lzh");
  Fmain->LBfiles->Items()->Add("x.lzh");
  Select(static_cast<int>(Items().size()) - 1);
  ASSERT_EQ(Items(), (std::vector<std::string>{"sub/c.mid", "a.mid", "b.rcp", "f.R36", "e.G36", "d.g18",
                                               "readme.txt", "inner.lzh"}));
  for (int i = 2; i <= 5; ++i) {
    Select(i);
    EXPECT_EQ(Fmain->mp->FileName(), Work() + "/" + Items()[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(Fmain->mp->Playing());
  }
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
}

}  // namespace
}  // namespace playlist
