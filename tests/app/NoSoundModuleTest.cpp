// The program without its sound module: this executable lives in a folder of
// its own where no orvella-sound.so lies. The window comes up as always; each
// piece then tells in an error box that the module is missing, and the rest of
// the program (lists, settings) goes on working.
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

using NoSoundModule = PlaylistFixture;

const std::string kMissing = "ｻｳﾝﾄﾞ ﾓｼﾞｭｰﾙ orvella-sound.so が見つかりません\nlooked in ";

TEST_F(NoSoundModule, EachPieceShowsTheErrorAndTheWindowWorksOn) {
  // Shown by SetUp, which started opening the module: no box for that.
  server_.ProcessMessages();
  EXPECT_TRUE(Boxes().empty());

  const std::string song = Write("music/a.mid", Piece(1));
  Write("music/b.mid", Piece(1));
  Drop({song});
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind(kMissing + AppDir, 0), 0u) << Boxes()[0];
  EXPECT_NE(Boxes()[0].find("lib/orvella/"), std::string::npos) << Boxes()[0];
  EXPECT_FALSE(Fmain->mp->IsOpen());

  // A folder is listed; its first piece fails alike.
  Drop({tmp_ + "/music"});
  EXPECT_EQ(Items().size(), 2u);
  Click(Fmain->BNext);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].rfind(kMissing, 0), 0u) << Boxes()[1];

  // The menu lists only the built-in synth, and a choice is kept.
  server_.Click(Fmain->Boption->Handle());
  const win::MenuEntry* output = server_.MenuEntry({"出力先"});
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(output->children.size(), 1u);
  EXPECT_EQ(output->children[0].caption, "内蔵シンセサイザー");
  ASSERT_TRUE(server_.ChooseSubmenuItem({"リセット方式"}, "XGシステムオン"));
  EXPECT_EQ(Fmain->mp->ResetKind(), media::ResetKind::kXg);
}

TEST_F(NoSoundModule, ThePlayerKeepsItsSettingsAndHasNothingOpen) {
  vcl::TMediaPlayer& mp = *Fmain->mp;
  EXPECT_TRUE(vcl::TMediaPlayer::OutputPorts().empty());
  mp.SetOutputPort("JACK: synth:in");
  mp.SetSoundFont("/nowhere/font.sf2");
  EXPECT_EQ(mp.OutputPort(), "JACK: synth:in");
  EXPECT_EQ(mp.SoundFont(), "/nowhere/font.sf2");
  for (auto call : {&vcl::TMediaPlayer::Play, &vcl::TMediaPlayer::Stop}) {
    try {
      (mp.*call)();
      ADD_FAILURE() << "no error";
    } catch (const vcl::EMCIDeviceError& e) {
      EXPECT_STREQ(e.what(), vcl::msg::MCIDeviceNotOpen);
    }
  }
  mp.Close();
  EXPECT_FALSE(mp.Playing());
  EXPECT_EQ(mp.Position(), 0);
  EXPECT_EQ(mp.DeviceType(), "");
  try {
    mp.Engine();
    ADD_FAILURE() << "no error";
  } catch (const vcl::EMCIDeviceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(kMissing, 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace playlist
