// The now-playing window on the headless server: opened from the main
// window's menu, what it shows of a piece (name, title, m:ss, "--:--",
// lyrics with the line being sung), its keys and buttons acting through the
// main window, its timer running only while it is shown, and its place
// (beside the main window, remembered in the INI file). The player runs on
// SDL's dummy output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/LyricLines.h"
#include "app/Umain.h"
#include "app/Uplaying.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/SmfWriter.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/Menus.h"
#include "platform/win/AppFolders.h"

using namespace vcl;

namespace {

TEST(FormatPlayTime, MinutesAndSecondsOrDashesWhenNotKnown) {
  const std::pair<std::int64_t, const char*> rows[] = {
      {0, "0:00"},     {999, "0:00"},     {1000, "0:01"},        {59999, "0:59"},
      {60000, "1:00"}, {754321, "12:34"}, {86400000, "1440:00"}, {-1, "--:--"},
  };
  for (const auto& [ms, text] : rows) EXPECT_EQ(FormatPlayTime(ms), text) << ms;
}

media::Lyric Syllable(std::int64_t ms, const char* text, bool line = false, bool paragraph = false) {
  return media::Lyric{ms * 1000, line, paragraph, text};
}

TEST(LyricLines, SyllablesJoinIntoLinesAndAParagraphIsSetOffByAnEmptyLine) {
  const std::vector<media::Lyric> lyrics = {
      Syllable(0, "ゆ"),
      Syllable(500, "き"),
      Syllable(1000, "が", true),
      Syllable(1500, "ふ"),
      Syllable(4000, "る", false, true),
      Syllable(4500, "よ"),
  };
  const std::vector<LyricLine> lines = MakeLyricLines(lyrics);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "ゆき");
  EXPECT_EQ(lines[1].text, "がふ");
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[3].text, "るよ");
  const std::pair<std::int64_t, int> at[] = {{-1, -1},  {0, 0},    {999, 0},  {1000, 1},
                                             {3999, 1}, {4000, 3}, {99999, 3}};
  for (const auto& [ms, line] : at) EXPECT_EQ(CurrentLyricLine(lines, ms * 1000), line) << ms;
  EXPECT_TRUE(MakeLyricLines({}).empty());
  EXPECT_EQ(CurrentLyricLine({}, 0), -1);
}

class Uplaying : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from no settings (the tests that share the INI file
    // beside the executable run one at a time).
    std::filesystem::remove(win::SettingsFile());
    folder_ =
        std::filesystem::path(::testing::TempDir()) /
        ("orvella_uplaying_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    Start();
  }
  void TearDown() override {
    Stop();
    std::filesystem::remove(win::SettingsFile());
    std::filesystem::remove_all(folder_);
  }
  // The program's windows as at start-up (the now-playing window is made
  // when it is first asked for), and their end as at exit.
  void Start() {
    Application->Initialize();
    Application->SetTitle("orvella");
    Application->CreateForm(Fmain);
    Fmain->Show();
  }
  void Stop() {
    Application->DestroyForms();
    Fmain = nullptr;
    FPlaying = nullptr;
  }

  void OpenFromMenu() {
    server_.Click(Fmain->Boption->Handle());
    ASSERT_TRUE(server_.ChooseMenuItem("再生情報"));
  }
  win::HWND Window() { return FPlaying->Handle(); }
  std::string Shown(TWinControl* control) { return server_.Text(control->Handle()); }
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
  std::string Piece(const std::string& name, double seconds) {
    media::SmfTrack t;
    t.Event(0, {0xC0, 0})
        .Event(0, {0x90, 60, 90})
        .Event(static_cast<std::uint32_t>(seconds * 960), {0x80, 60, 0});
    auto bytes = media::WriteSmf(0, 480, {t.End()});
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Two pieces listed in the main window as a folder drop lists them, the
  // first one playing.
  void ListTwoPieces() {
    first_ = Piece("a.mid", 30);
    second_ = Piece("b.mid", 20);
    Fmain->LBfiles->Items()->Add(first_);
    Fmain->LBfiles->Items()->Add(second_);
    server_.Select(Fmain->LBfiles->Handle(), 0);
    ASSERT_TRUE(Fmain->mp->Playing());
  }
  void Key(win::WORD key) { server_.PressKey(key, Window()); }

  headless::HeadlessServer server_;
  std::filesystem::path folder_;
  std::string first_, second_;
};

TEST_F(Uplaying, OpensFromTheMenuBesideTheMainWindowAndFollowsThePieceOnlyWhileShown) {
  EXPECT_EQ(FPlaying, nullptr);           // nothing of it before it is asked for
  EXPECT_TRUE(server_.Timers().empty());  // nothing follows the player
  ListTwoPieces();
  OpenFromMenu();
  ASSERT_NE(FPlaying, nullptr);
  ASSERT_TRUE(server_.Shown(Window()));
  EXPECT_EQ(server_.Text(Window()), "再生情報");
  EXPECT_EQ(Shown(FPlaying->LName), "a.mid");
  EXPECT_EQ(Shown(FPlaying->LTitle), "");  // the file holds no title
  EXPECT_EQ(Shown(FPlaying->LTime), "0:00 / 0:30");
  EXPECT_EQ(server_.Window(FPlaying->TBSeek->Handle()).rangeMax, 30000);

  // Beside the main window (designed at 152, 585 with 169 x 100), on the screen.
  const win::RECT mine = server_.Bounds(Window());
  const win::RECT main = server_.Bounds(Fmain->Handle());
  EXPECT_GE(mine.left, main.right);
  EXPECT_LE(mine.bottom, 768);
  EXPECT_EQ(mine.bottom - mine.top, 330 + 25);  // client 336 x 330 in a fixed tool window frame

  // The timer follows the player while the window is shown.
  ASSERT_EQ(server_.Timers().size(), 1u);
  EXPECT_EQ(server_.Timers().begin()->second, TFPlaying::kRefreshMs);
  ASSERT_TRUE(PumpUntil([&] {
    server_.ElapseTimers();
    return Shown(FPlaying->LTime) != "0:00 / 0:30";
  }));
  EXPECT_TRUE(Shown(FPlaying->LTime).ends_with(" / 0:30")) << Shown(FPlaying->LTime);

  // Esc released hides it, and the timer with it.
  server_.KeyDown(win::VK_ESCAPE, Window());
  server_.KeyUp(win::VK_ESCAPE, Window());
  EXPECT_FALSE(server_.Shown(Window()));
  EXPECT_TRUE(server_.Timers().empty());
  EXPECT_TRUE(server_.Shown(Fmain->Handle()));
  EXPECT_TRUE(Fmain->mp->Playing());
}

TEST_F(Uplaying, ShowsNameTitleTimesAndTheLyricLineBeingSung) {
  auto info = std::make_shared<media::PieceInfo>();
  info->kind = media::PieceKind::kMidi;
  info->lengthMicros = 185'000'000;
  info->title = "春の海";
  info->lyrics = {Syllable(1000, "はる"), Syllable(1500, "の"), Syllable(5000, "うみ", true),
                  Syllable(9000, "ひねもす", false, true)};
  media::PlayerState state;
  state.open = true;
  state.kind = media::PieceKind::kMidi;
  state.playing = true;
  state.lengthMs = 185000;
  state.piece = 7;
  state.volume = 80;
  Application->CreateForm(FPlaying);
  FPlaying->ShowInfo();
  struct Row {
    std::int64_t positionMs;
    const char* time;
    int line;
  };
  const Row rows[] = {{0, "0:00 / 3:05", -1},
                      {1200, "0:01 / 3:05", 0},
                      {6000, "0:06 / 3:05", 1},
                      {9000, "0:09 / 3:05", 3},
                      {125000, "2:05 / 3:05", 3}};
  for (const Row& row : rows) {
    state.positionMs = row.positionMs;
    FPlaying->ShowState(state, info, "/music/haru.mid");
    EXPECT_EQ(Shown(FPlaying->LTime), row.time);
    EXPECT_EQ(server_.Selection(FPlaying->LBLyrics->Handle()), row.line) << row.positionMs;
    EXPECT_EQ(server_.Window(FPlaying->TBSeek->Handle()).position, row.positionMs);
  }
  EXPECT_EQ(Shown(FPlaying->LName), "haru.mid");
  EXPECT_EQ(Shown(FPlaying->LTitle), "春の海");
  EXPECT_EQ(server_.Items(FPlaying->LBLyrics->Handle()),
            (std::vector<std::string>{"はるの", "うみ", "", "ひねもす"}));
  EXPECT_EQ(Shown(FPlaying->LVolume), "音量 80%");
  EXPECT_EQ(server_.Window(FPlaying->TBVolume->Handle()).position, 80);

  // A piece whose length is not known: "--:--", and the slider reaches as far
  // as it has played. Another piece replaces the title and the lyrics.
  auto wave = std::make_shared<media::PieceInfo>();
  wave->kind = media::PieceKind::kWave;
  state.piece = 8;
  state.lengthMs = -1;
  state.positionMs = 42000;
  FPlaying->ShowState(state, wave, "/music/liar.wav");
  EXPECT_EQ(Shown(FPlaying->LTime), "0:42 / --:--");
  EXPECT_EQ(Shown(FPlaying->LName), "liar.wav");
  EXPECT_EQ(Shown(FPlaying->LTitle), "");
  EXPECT_TRUE(server_.Items(FPlaying->LBLyrics->Handle()).empty());
  EXPECT_EQ(server_.Window(FPlaying->TBSeek->Handle()).rangeMax, 42000);

  // A song one of whose tracks asked for port 6 (FF 21 05): it played on
  // port A, and the name says so while the piece is open.
  auto far = std::make_shared<media::PieceInfo>();
  far->kind = media::PieceKind::kMidi;
  far->highestPort = 5;
  state.piece = 9;
  FPlaying->ShowState(state, far, "/music/ports.mid");
  EXPECT_EQ(Shown(FPlaying->LName), "ports.mid (ポート 6 はポート A で再生)");

  // No piece open.
  FPlaying->ShowState(media::PlayerState{}, nullptr, "");
  EXPECT_EQ(Shown(FPlaying->LTime), "--:-- / --:--");
  EXPECT_EQ(Shown(FPlaying->LName), "");
}

TEST_F(Uplaying, SpaceStopsAndResumesAndPageKeysGoThroughTheList) {
  ListTwoPieces();
  OpenFromMenu();
  FPlaying->BNext->SetFocus();  // a key the window takes is the window's, whatever has the focus
  EXPECT_TRUE(server_.KeyDown(win::VK_SPACE));
  server_.KeyUp(win::VK_SPACE);
  EXPECT_FALSE(Fmain->mp->Playing());
  EXPECT_EQ(Fmain->mp->FileName(), first_);  // not "次"
  Key(win::VK_SPACE);
  EXPECT_TRUE(Fmain->mp->Playing());
  Key(win::VK_NEXT);  // Page Down
  EXPECT_EQ(Fmain->mp->FileName(), second_);
  EXPECT_EQ(server_.Selection(Fmain->LBfiles->Handle()), 1);
  EXPECT_EQ(Shown(FPlaying->LName), "b.mid");
  EXPECT_EQ(Shown(FPlaying->LTime), "0:00 / 0:20");
  Key(win::VK_PRIOR);  // Page Up
  EXPECT_EQ(Fmain->mp->FileName(), first_);
  EXPECT_EQ(server_.Selection(Fmain->LBfiles->Handle()), 0);
  EXPECT_TRUE(server_.MessageBoxes().empty());
}

TEST_F(Uplaying, ButtonsDoWhatTheMainWindowsDo) {
  ListTwoPieces();
  OpenFromMenu();
  server_.Click(FPlaying->BPause->Handle());
  EXPECT_FALSE(Fmain->mp->Playing());
  server_.Click(FPlaying->BPlay->Handle());
  EXPECT_TRUE(Fmain->mp->Playing());
  server_.Click(FPlaying->BNext->Handle());
  EXPECT_EQ(Fmain->mp->FileName(), second_);
  server_.Click(FPlaying->BPrev->Handle());
  EXPECT_EQ(Fmain->mp->FileName(), first_);
  // With an empty list, "次" warns here as in the main window.
  Fmain->LBfiles->Items()->Clear();
  server_.Click(FPlaying->BNext->Handle());
  ASSERT_EQ(server_.MessageBoxes().size(), 1u);
  EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella warning");
}

TEST_F(Uplaying, ItsPlaceIsRememberedAndNeverOverTheMainWindow) {
  OpenFromMenu();
  server_.Move(Window(), 600, 100);
  Stop();  // the program ends: both places are written
  {
    const vcl::TIniFile ini(win::SettingsFile());
    EXPECT_NE(ini.ReadString("Bounds", "FPlaying.Bounds", ""), "");
  }
  Start();
  OpenFromMenu();
  EXPECT_EQ(server_.Bounds(Window()).left, 600);
  EXPECT_EQ(server_.Bounds(Window()).top, 100);

  // Put over the main window (the user moved the main window there), it is
  // shown beside it again the next time.
  server_.Close(Window());
  server_.Move(Fmain->Handle(), 620, 120);
  OpenFromMenu();
  const win::RECT mine = server_.Bounds(Window());
  const win::RECT main = server_.Bounds(Fmain->Handle());
  EXPECT_TRUE(mine.right <= main.left || mine.left >= main.right || mine.bottom <= main.top ||
              mine.top >= main.bottom);
  // The main window at the screen's right edge, under the window: the
  // window goes to its left.
  server_.Move(Window(), 700, 300);
  server_.Close(Window());
  server_.Move(Fmain->Handle(), 1024 - 169, 300);
  OpenFromMenu();
  EXPECT_EQ(server_.Bounds(Window()).right, 1024 - 169 - 4);
}

TEST_F(Uplaying, AWindowNeverShownLeavesTheIniAlone) {
  Stop();
  const vcl::TIniFile ini(win::SettingsFile());
  EXPECT_EQ(ini.ReadString("Bounds", "FPlaying.Bounds", ""), "");
  EXPECT_NE(ini.ReadString("Bounds", "Fmain.Bounds", ""), "");
}

}  // namespace

namespace {

TEST_F(Uplaying, ThePlayModeIsTheMainWindowsAndChosenFromItsButton) {
  OpenFromMenu();
  EXPECT_EQ(Shown(FPlaying->BMode), "1曲ごとに止める");
  server_.Click(FPlaying->BMode->Handle());
  ASSERT_TRUE(server_.Menu().has_value());
  EXPECT_EQ(server_.Menu()->owner, vcl::PopupListWindow());
  win::POINT below{0, FPlaying->BMode->Height()};
  win::ClientToScreen(FPlaying->BMode->Handle(), &below);
  EXPECT_EQ(server_.Menu()->point.x, below.x);
  EXPECT_EQ(server_.Menu()->point.y, below.y);
  std::vector<std::string> captions;
  for (const auto& e : server_.Menu()->entries) {
    captions.push_back(e.caption);
    EXPECT_TRUE(e.radio);
    EXPECT_EQ(e.checked, e.caption == "1曲ごとに止める");
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"1曲ごとに止める", "連続再生", "全曲リピート", "1曲リピート",
                                                "シャッフル"}));
  ASSERT_TRUE(server_.ChooseMenuItem("連続再生"));
  EXPECT_EQ(Fmain->PlayMode(), media::PlayMode::kContinuous);
  EXPECT_EQ(Shown(FPlaying->BMode), "連続再生");
  EXPECT_EQ(vcl::TIniFile(win::SettingsFile()).ReadString("Settings", "PlayMode", ""), "Continuous");

  // Chosen in the main window's menu, it shows here at the next tick.
  server_.Click(Fmain->Boption->Handle());
  ASSERT_TRUE(server_.ChooseSubmenuItem({"再生モード"}, "シャッフル"));
  server_.ElapseTimers();
  EXPECT_EQ(Shown(FPlaying->BMode), "シャッフル");
}

TEST_F(Uplaying, PlayingOnTheWindowFollowsToTheNextPiece) {
  Fmain->SetPlayMode(media::PlayMode::kContinuous);
  first_ = Piece("a.mid", 0.3);
  second_ = Piece("b.mid", 20);
  Fmain->LBfiles->Items()->Add(first_);
  Fmain->LBfiles->Items()->Add(second_);
  server_.Select(Fmain->LBfiles->Handle(), 0);
  OpenFromMenu();
  EXPECT_EQ(Shown(FPlaying->LName), "a.mid");
  ASSERT_TRUE(PumpUntil(
      [&] {
        server_.ElapseTimers();
        return Shown(FPlaying->LName) == "b.mid";
      },
      15));
  EXPECT_TRUE(Shown(FPlaying->LTime).ends_with(" / 0:20"));
}

}  // namespace

namespace {

// Where the player stands now, in milliseconds.
std::int64_t At() { return Fmain->mp->State().positionMs; }

TEST_F(Uplaying, LeftAndRightGoFiveSecondsAndTheSliderSeeksWhenLetGo) {
  ListTwoPieces();  // a.mid, 30 s, playing
  OpenFromMenu();
  FPlaying->TBSeek->SetFocus();  // the keys are the window's, not the slider's own steps
  // Stopped, every move is exact (but for the rounding of milliseconds to
  // samples and back).
  Key(win::VK_SPACE);
  ASSERT_FALSE(Fmain->mp->Playing());
  const std::int64_t from = At();
  Key(win::VK_RIGHT);
  EXPECT_NEAR(At(), from + 5000, 5);
  Key(win::VK_RIGHT);
  EXPECT_NEAR(At(), from + 10000, 5);
  Key(win::VK_LEFT);
  EXPECT_NEAR(At(), from + 5000, 5);
  Key(win::VK_LEFT);
  Key(win::VK_LEFT);  // not before the start
  EXPECT_EQ(At(), 0);
  for (int i = 0; i < 8; ++i) Key(win::VK_RIGHT);  // nor past the end
  EXPECT_EQ(At(), 30000);
  EXPECT_FALSE(Fmain->mp->Playing());

  // Dragged, the thumb shows where it would go and the piece stays where it
  // was; let go, the piece goes there.
  const win::HWND seek = FPlaying->TBSeek->Handle();
  server_.DragThumb(seek, 20000);
  EXPECT_EQ(Shown(FPlaying->LTime), "0:20 / 0:30");
  EXPECT_EQ(At(), 30000);
  server_.ElapseTimers();  // the thumb held is not moved back by the timer, nor its time
  EXPECT_EQ(server_.Window(seek).position, 20000);
  EXPECT_EQ(Shown(FPlaying->LTime), "0:20 / 0:30");
  server_.MoveThumb(seek, 3000);
  EXPECT_EQ(At(), 3000);
  EXPECT_EQ(Shown(FPlaying->LTime), "0:03 / 0:30");
  // 再開 goes on from there; a seek while playing goes on playing.
  Key(win::VK_SPACE);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_GE(At(), 3000);
  server_.MoveThumb(seek, 21000);
  EXPECT_GE(At(), 21000);
  EXPECT_LT(At(), 25000);
  Key(win::VK_RIGHT);
  EXPECT_GE(At(), 26000);
  EXPECT_TRUE(Fmain->mp->Playing());
}

TEST_F(Uplaying, UpAndDownAndTheVolumeSliderSetTheVolumeTheMainWindowRemembers) {
  ListTwoPieces();
  OpenFromMenu();
  Key(win::VK_UP);  // not past 100
  EXPECT_EQ(Fmain->mp->Volume(), 100);
  Key(win::VK_DOWN);
  Key(win::VK_DOWN);
  EXPECT_EQ(Fmain->mp->Volume(), 90);
  EXPECT_EQ(Shown(FPlaying->LVolume), "音量 90%");
  EXPECT_EQ(server_.Window(FPlaying->TBVolume->Handle()).position, 90);
  const win::HWND volume = FPlaying->TBVolume->Handle();
  server_.DragThumb(volume, 30);
  EXPECT_EQ(Shown(FPlaying->LVolume), "音量 30%");
  EXPECT_EQ(Fmain->mp->Volume(), 90);  // set when let go, written once
  server_.MoveThumb(volume, 40);
  EXPECT_EQ(Fmain->mp->Volume(), 40);
  EXPECT_EQ(Fmain->mp->State().volume, 40);
  EXPECT_EQ(vcl::TIniFile(win::SettingsFile()).ReadString("Settings", "Volume", ""), "40");
  for (int i = 0; i < 10; ++i) Key(win::VK_DOWN);  // not below 0
  EXPECT_EQ(Fmain->mp->Volume(), 0);
}

TEST_F(Uplaying, AChosenLyricLineIsWhereThePieceGoes) {
  ListTwoPieces();
  OpenFromMenu();
  auto info = std::make_shared<media::PieceInfo>(*Fmain->mp->Info());
  info->lyrics = {Syllable(0, "はる"), Syllable(12000, "うみ", true)};
  FPlaying->ShowState(Fmain->mp->State(), info, first_);
  server_.Select(FPlaying->LBLyrics->Handle(), 1);
  EXPECT_GE(At(), 12000);
  EXPECT_LT(At(), 17000);
}

}  // namespace

namespace {

TEST_F(Uplaying, ThePlacesAreStoredWhenTheDisplayIsLostWithoutAWindowDestroyed) {
  SaveMainWindowPlacement();  // never shown: nothing of it is written
  EXPECT_EQ(vcl::TIniFile(win::SettingsFile()).ReadString("Bounds", "FPlaying.Bounds", ""), "");
  OpenFromMenu();
  server_.Move(Window(), 640, 32);
  SaveMainWindowPlacement();
  const std::string stored = vcl::TIniFile(win::SettingsFile()).ReadString("Bounds", "FPlaying.Bounds", "");
  EXPECT_EQ(stored.rfind("0,", 0), 0u) << stored;
  EXPECT_NE(stored.find(",640,32,"), std::string::npos) << stored;
  EXPECT_NE(vcl::TIniFile(win::SettingsFile()).ReadString("Bounds", "Fmain.Bounds", ""), "");
}

}  // namespace
