// The main window's player commands and the GS reset, on the headless server
// with the player on SDL's dummy output: captions, the Resetting flag, and
// what "停止", "再開", "終了" and hiding do to the player.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/Umain.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/SmfWriter.h"
#include "platform/vcl/Application.h"

using namespace vcl;

namespace {

class UmainPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    Application->SetTitle("orvella");
    Application->CreateForm(Fmain);
    Fmain->Show();
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("orvella_umain_player_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    Application->DestroyForms();
    Fmain = nullptr;
    std::filesystem::remove_all(folder_);
  }

  std::string Caption() { return server_.Text(Fmain->Handle()); }
  void Menu(const std::string& caption) {
    server_.Click(Fmain->Boption->Handle());
    ASSERT_TRUE(server_.ChooseMenuItem(caption));
  }
  void Click(TButton* button) { server_.Click(button->Handle()); }
  // Runs the message loop until `done` holds or `seconds` passed.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      server_.ProcessMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // A piece of one held note, `seconds` long, in the test's folder.
  std::string Piece(double seconds) {
    media::SmfTrack t;
    t.Event(0, {0xC0, 0})
        .Event(0, {0x90, 60, 90})
        .Event(static_cast<std::uint32_t>(seconds * 960), {0x80, 60, 0});
    auto bytes = media::WriteSmf(0, 480, {t.End()});
    std::string path = (folder_ / "piece.mid").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : server_.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  headless::HeadlessServer server_;
  std::filesystem::path folder_;
};

TEST_F(UmainPlayer, GsResetShowsResettingThenCompleteAtItsEnd) {
  ASSERT_TRUE(std::filesystem::exists(AppDir + "GSReset.mid"));
  Menu("GSReset");
  EXPECT_EQ(Caption(), "リセット中です");
  EXPECT_EQ(Resetting, 1);
  EXPECT_TRUE(Fmain->mp->Playing());
  ASSERT_TRUE(PumpUntil([] { return Resetting == 0; }));
  EXPECT_EQ(Caption(), "リセット完了");
  EXPECT_EQ(Fmain->mp->NotifyValue(), nvSuccessful);
  EXPECT_FALSE(Fmain->mp->Playing());  // nothing else starts
  EXPECT_EQ(Fmain->mp->FileName(), AppDir + "GSReset.mid");

  Click(Fmain->BPlay);  // "再開" plays the reset file again
  EXPECT_TRUE(Fmain->mp->Playing());
  ASSERT_TRUE(PumpUntil([] { return !Fmain->mp->Playing(); }));
  EXPECT_EQ(Caption(), "リセット完了");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UmainPlayer, StopDuringTheResetCompletesItAtOnce) {
  Menu("GSReset");
  Click(Fmain->BPause);
  EXPECT_EQ(Caption(), "リセット中です");  // the notice comes through the loop
  server_.ProcessMessages();
  EXPECT_EQ(Caption(), "リセット完了");
  EXPECT_EQ(Resetting, 0);
  EXPECT_EQ(Fmain->mp->NotifyValue(), nvAborted);
  EXPECT_TRUE(Fmain->mp->IsOpen());
}

TEST_F(UmainPlayer, ResetWhileAPiecePlaysCompletesAtThatPiecesNotice) {
  Fmain->mp->SetFileName(Piece(3));
  Fmain->mp->Open();
  Fmain->mp->Play();
  Menu("GSReset");
  EXPECT_EQ(Resetting, 1);
  server_.ProcessMessages();  // the ended piece's notice
  EXPECT_EQ(Caption(), "リセット完了");
  EXPECT_EQ(Resetting, 0);
  EXPECT_TRUE(Fmain->mp->Playing());  // the reset file still plays
  ASSERT_TRUE(PumpUntil([] { return !Fmain->mp->Playing(); }));
  server_.ProcessMessages();
  EXPECT_EQ(Fmain->mp->NotifyValue(), nvSuccessful);  // its own end changes nothing
  EXPECT_EQ(Caption(), "リセット完了");
  EXPECT_EQ(Resetting, 0);
}

TEST_F(UmainPlayer, StopAndResumeDoNothingBeforeAnyFile) {
  Click(Fmain->BPause);
  Click(Fmain->BPlay);
  server_.ProcessMessages();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Fmain->mp->IsOpen());
  EXPECT_EQ(Caption(), "Orvella 1.33");
}

TEST_F(UmainPlayer, StopKeepsThePlaceAndResumeGoesOnFromIt) {
  Fmain->mp->SetFileName(Piece(3));
  Fmain->mp->Open();
  Fmain->mp->Play();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Click(Fmain->BPause);
  long long at = Fmain->mp->Position();
  EXPECT_GT(at, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Fmain->mp->Position(), at);
  Click(Fmain->BPlay);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_GE(Fmain->mp->Position(), at);
  EXPECT_LT(Fmain->mp->Position(), at + 500);
}

TEST_F(UmainPlayer, MissingResetFileLeavesTheCaptionAndTheFlag) {
  AppDir = folder_.string() + "/";
  Menu("GSReset");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ﾌｧｲﾙ " + AppDir + "GSReset.mid が見つかりません.");
  EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
  EXPECT_EQ(Caption(), "リセット中です");
  EXPECT_EQ(Resetting, 0);

  // A file name whose Open failed leaves no open file: "停止" and "再開" do
  // nothing, and "終了" ends the program.
  server_.ClearMessageBoxes();
  Click(Fmain->BPause);
  Click(Fmain->BPlay);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Fmain->mp->IsOpen());
  win::HWND main = Fmain->Handle();
  Menu("終了");
  server_.ProcessMessages();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(server_.QuitRequested() || !server_.Exists(main));
}

TEST_F(UmainPlayer, ExitAndHideStopAndCloseThePlayer) {
  Fmain->mp->SetFileName(Piece(3));
  Fmain->mp->Open();
  Fmain->mp->Play();
  Fmain->Hide();
  EXPECT_FALSE(Fmain->mp->IsOpen());
  EXPECT_EQ(Fmain->mp->FileName(), (folder_ / "piece.mid").string());

  Fmain->Show();
  Fmain->mp->Open();
  Fmain->mp->Play();
  win::HWND main = Fmain->Handle();
  Menu("終了");
  EXPECT_FALSE(Fmain->mp->IsOpen());
  server_.ProcessMessages();
  EXPECT_TRUE(server_.QuitRequested() || !server_.Exists(main));
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
