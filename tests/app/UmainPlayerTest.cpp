// The main window's player commands and the GS reset, on the headless server
// with the player on SDL's dummy output: captions, the Resetting flag, and
// what "停止", "再開", "終了" and hiding do to the player.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "app/Umain.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/Engine.h"
#include "platform/media/SmfWriter.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/AppFolders.h"
#include "platform/win/Messages.h"
#include "tests/platform/media/JackFixture.h"
#include "tests/support/AudioDriver.h"

using namespace vcl;

namespace {

class UmainPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset file and the pieces are watched while they play.
    if (realTime_)
      testing_support::PlayInRealTime();
    else
      testing_support::PlayAtFullSpeed();
    // Each test starts from no settings (the INI file is in the process's
    // own program folder).
    std::filesystem::remove(win::SettingsFile());
    Application->Initialize();
    Application->SetTitle("orvella");
    Application->CreateForm(Fmain);
    Fmain->Show();
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("orvella_umain_player_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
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
  // Takes the queued messages one at a time until `done` holds; false when
  // the queue ran out first.
  bool DispatchUntil(const std::function<bool()>& done) {
    win::MSG msg;
    while (!done() && win::PeekMessage(&msg, true) && msg.message != win::WM_QUIT) win::DispatchMessage(msg);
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
  bool realTime_ = true;
};

TEST_F(UmainPlayer, GsResetShowsResettingThenCompleteAtItsEnd) {
  ASSERT_TRUE(std::filesystem::exists(AppDir + "GSReset.mid"));
  Menu("GSReset");
  EXPECT_EQ(Caption(), "リセット中です");
  EXPECT_EQ(Resetting, 1);
  EXPECT_TRUE(Fmain->mp->Playing());
  // The flag falls only when the end notice is handled, so the loop has to run; waiting alone
  // would not do it.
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
  // Stopping ends the playing but keeps the file open, which is what lets "再開" go on later.
  EXPECT_TRUE(Fmain->mp->IsOpen());
}

TEST_F(UmainPlayer, ResetWhileAPiecePlaysCompletesAtThatPiecesNotice) {
  Fmain->mp->SetFileName(Piece(3));
  Fmain->mp->Open();
  Fmain->mp->Play();
  const unsigned piece = Fmain->mp->State().piece;
  Menu("GSReset");
  EXPECT_EQ(Resetting, 1);
  const unsigned reset = Fmain->mp->State().piece;
  // The reset file lasts a quarter of a second: on a loaded machine its own
  // end notice may already be queued behind the ended piece's. So the
  // notices are taken one at a time, and the one that completes the reset
  // is looked at.
  ASSERT_TRUE(DispatchUntil([] { return Resetting == 0; }));
  EXPECT_EQ(Fmain->mp->NotifyPiece(), piece);
  EXPECT_EQ(Fmain->mp->NotifyValue(), nvAborted);
  EXPECT_EQ(Caption(), "リセット完了");
  // The reset file plays on to its end (posted just after Playing() turns
  // false, so waited for as the notice itself); that end changes nothing.
  ASSERT_TRUE(PumpUntil([&] { return Fmain->mp->NotifyPiece() == reset; }, 30));
  EXPECT_EQ(Fmain->mp->NotifyValue(), nvSuccessful);
  EXPECT_FALSE(Fmain->mp->Playing());
  EXPECT_EQ(Caption(), "リセット完了");
  EXPECT_EQ(Resetting, 0);
}

TEST_F(UmainPlayer, ShowingTheWindowStartsLoadingTheSoundFontUnlessAPortIsChosen) {
  EXPECT_TRUE(Fmain->mp->Engine().SoundFontRequested());  // shown by SetUp
  Application->DestroyForms();
  // A second form, created but not yet shown, separates what creation does from what showing does.
  Application->CreateForm(Fmain);
  EXPECT_FALSE(Fmain->mp->Engine().SoundFontRequested());  // not before the window shows
  // With a port as output the built-in synth is not needed, so showing the window must not begin
  // to load its font.
  Fmain->mp->Engine().SetOutputPort("JACK: nowhere:in");
  Fmain->Show();
  EXPECT_FALSE(Fmain->mp->Engine().SoundFontRequested());
}

// The SoundFont setting without ORVELLA_SOUNDFONT, which would win over it.
// The font tests play their pieces to the end only: at full speed.
class UmainSoundFont : public UmainPlayer {
 protected:
  void SetUp() override {
    realTime_ = false;
    if (const char* env = std::getenv("ORVELLA_SOUNDFONT")) saved_ = env;
    ::unsetenv("ORVELLA_SOUNDFONT");
    UmainPlayer::SetUp();
  }
  void TearDown() override {
    UmainPlayer::TearDown();
    if (saved_) ::setenv("ORVELLA_SOUNDFONT", saved_->c_str(), 1);
  }
  std::string Setting() {
    return vcl::TIniFile(win::SettingsFile()).ReadString("Settings", "SoundFont", "<none>");
  }
  void Restart() {
    Application->DestroyForms();
    Fmain = nullptr;
    Application->CreateForm(Fmain);
    Fmain->Show();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Files with a SoundFont's name that are none: text, a wave file (RIFF
  // too), nothing at all, a folder.
  std::vector<std::string> NotFonts() {
    std::filesystem::create_directories(folder_ / "folder.sf2");
    return {Write("text.sf2", "x\n"), Write("wave.sf3", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)),
            Write("empty.dls", ""), (folder_ / "folder.sf2").string(), (folder_ / "absent.sf2").string()};
  }
  // A piece opened and played to its end; false when Open failed.
  bool Plays() {
    Fmain->mp->SetFileName(Piece(0.1));
    try {
      Fmain->mp->Open();
    } catch (const std::exception&) {
      return false;
    }
    Fmain->mp->Play();
    return PumpUntil([] { return !Fmain->mp->Playing(); });
  }
  std::optional<std::string> saved_;
};

TEST_F(UmainSoundFont, DialogRefusesAFileThatIsNoSoundFontAndKeepsTheOldOne) {
  const std::string good = (folder_ / "mine.sf2").string();
  std::filesystem::copy_file("/usr/share/sounds/sf2/TimGM6mb.sf2", good);
  // The answer is set before the menu item is chosen, since the dialog opens and is answered
  // during that choice.
  server_.SetFileDialogAnswer(good);
  Menu("サウンドフォント...");
  ASSERT_EQ(Setting(), good);
  for (const std::string& bad : NotFonts()) {
    // Cleared in each round, so that the one box counted below belongs to this file.
    server_.ClearMessageBoxes();
    server_.SetFileDialogAnswer(bad);
    Menu("サウンドフォント...");
    ASSERT_EQ(Boxes().size(), 1u) << bad;
    EXPECT_NE(Boxes()[0].find(bad), std::string::npos) << Boxes()[0];
    EXPECT_NE(Boxes()[0].find("サウンドフォントではありません"), std::string::npos) << Boxes()[0];
    EXPECT_EQ(Fmain->mp->SoundFont(), good) << bad;
    EXPECT_EQ(Setting(), good) << bad;
  }
  server_.ClearMessageBoxes();
  // After all the refusals the player still opens and plays with the font chosen first.
  EXPECT_TRUE(Plays());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UmainSoundFont, BadFontOfTheSettingsFallsBackToTheDefaultWithOneBox) {
  // A font with a SoundFont's header whose body is cut off gets past any look
  // at its first bytes; only loading it finds the fault.
  std::string cut(4096, '\0');
  std::ifstream("/usr/share/sounds/sf2/TimGM6mb.sf2", std::ios::binary).read(cut.data(), 4096);
  const std::vector<std::string> bad = {Write("cut.sf2", cut), Write("text.sf2", "x\n"),
                                        (folder_ / "absent.sf2").string()};
  // Read while the settings name no font, so this is what the player chooses by itself and what
  // the box must name later.
  const std::string fallback = Fmain->mp->SoundFont();  // the system's default
  ASSERT_FALSE(fallback.empty());
  for (const std::string& font : bad) {
    // Written before Restart, because the new form reads its settings when it starts.
    vcl::TIniFile(win::SettingsFile()).WriteString("Settings", "SoundFont", font);
    Restart();
    server_.ClearMessageBoxes();
    // Played twice on purpose: the first piece meets the bad font and falls back, and the second
    // must play without another box.
    EXPECT_TRUE(Plays()) << font;
    EXPECT_TRUE(Plays()) << font;
    ASSERT_EQ(Boxes().size(), 1u) << font;
    EXPECT_NE(Boxes()[0].find(font), std::string::npos) << Boxes()[0];
    EXPECT_NE(Boxes()[0].find(fallback), std::string::npos) << Boxes()[0];
    EXPECT_EQ(Setting(), font);  // tried again at the next start
  }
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
  // The player runs without the message loop, so sleeping is enough to move it on from the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Click(Fmain->BPause);
  long long at = Fmain->mp->Position();
  EXPECT_GT(at, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Fmain->mp->Position(), at);
  Click(Fmain->BPlay);
  EXPECT_TRUE(Fmain->mp->Playing());
  // The two bounds work together: starting over from the beginning would fail the lower one, and a
  // jump ahead would fail the upper one.
  EXPECT_GE(Fmain->mp->Position(), at);
  EXPECT_LT(Fmain->mp->Position(), at + 500);
}

TEST_F(UmainPlayer, MissingResetFileLeavesTheCaptionAndTheFlag) {
  // Points the program at a folder without a GSReset.mid. The slash is needed because the file
  // name is appended directly.
  AppDir = folder_.string() + "/";
  Menu("GSReset");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ﾌｧｲﾙ " + AppDir + "GSReset.mid が見つかりません.");
  EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
  // The caption set for the reset stays after the failed Open, though the flag is 0: no file
  // plays, so no notice will come to change it.
  EXPECT_EQ(Caption(), "リセット中です");
  EXPECT_EQ(Resetting, 0);

  // A file name whose Open failed leaves no open file: "停止" and "再開" do
  // nothing, and "終了" ends the program.
  server_.ClearMessageBoxes();
  Click(Fmain->BPause);
  Click(Fmain->BPlay);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(Fmain->mp->IsOpen());
  // Taken now, because the form may be gone once the exit command has been handled.
  win::HWND main = Fmain->Handle();
  Menu("終了");
  server_.ProcessMessages();
  EXPECT_TRUE(Boxes().empty());
  // Either sign counts as the end of the program: a request to quit, or the main window no longer
  // existing.
  EXPECT_TRUE(server_.QuitRequested() || !server_.Exists(main));
}

TEST_F(UmainPlayer, ExitAndHideStopAndCloseThePlayer) {
  Fmain->mp->SetFileName(Piece(3));
  Fmain->mp->Open();
  Fmain->mp->Play();
  // Hiding closes the file but keeps its name, so the Open further down works without a new
  // SetFileName.
  Fmain->Hide();
  EXPECT_FALSE(Fmain->mp->IsOpen());
  EXPECT_EQ(Fmain->mp->FileName(), (folder_ / "piece.mid").string());

  Fmain->Show();
  Fmain->mp->Open();
  Fmain->mp->Play();
  win::HWND main = Fmain->Handle();
  Menu("終了");
  // Looked at before the loop runs, so the exit command itself must have closed the player.
  EXPECT_FALSE(Fmain->mp->IsOpen());
  server_.ProcessMessages();
  EXPECT_TRUE(server_.QuitRequested() || !server_.Exists(main));
  EXPECT_TRUE(Boxes().empty());
}

// [Settings] Volume= is read at start (a value that is no whole number from
// 0 to 100 gives the default, a larger one 100) and written when the volume
// changes.
TEST_F(UmainPlayer, VolumeIsReadAtStartAndWrittenWhenItChanges) {
  auto startWith = [&](const char* text) {
    Application->DestroyForms();
    Fmain = nullptr;
    if (text != nullptr) vcl::TIniFile(win::SettingsFile()).WriteString("Settings", "Volume", text);
    Application->CreateForm(Fmain);
    Fmain->Show();
    return Fmain->mp->Volume();
  };
  EXPECT_EQ(Fmain->mp->Volume(), 100);
  const std::pair<const char*, int> rows[] = {{"40", 40},  {"0", 0},      {"100", 100}, {"250", 100},
                                              {"-3", 100}, {"loud", 100}, {"", 100},    {"99999999999", 100}};
  for (const auto& [text, want] : rows) EXPECT_EQ(startWith(text), want) << "Volume=" << text;

  Fmain->ChangeVolume(65);
  EXPECT_EQ(Fmain->mp->Volume(), 65);
  EXPECT_EQ(vcl::TIniFile(win::SettingsFile()).ReadString("Settings", "Volume", ""), "65");
  Fmain->ChangeVolume(-10);
  EXPECT_EQ(vcl::TIniFile(win::SettingsFile()).ReadString("Settings", "Volume", ""), "0");
  EXPECT_EQ(startWith(nullptr), 0);
  // The piece playing gets it at once.
  Fmain->mp->SetFileName(Piece(2));
  Fmain->mp->Open();
  Fmain->mp->Play();
  Fmain->ChangeVolume(80);
  EXPECT_EQ(Fmain->mp->State().volume, 80);
  Fmain->mp->Stop();
}

// The output, SoundFont and reset settings, with a JACK server of the test's
// own and a recording client as the MIDI port.
class UmainOutput : public UmainPlayer {
 protected:
  std::string Setting(const std::string& key) {
    return vcl::TIniFile(win::SettingsFile()).ReadString("Settings", key, "<none>");
  }
  // The program ends and starts again, reading its settings.
  void Restart() {
    Application->DestroyForms();
    Fmain = nullptr;
    Application->CreateForm(Fmain);
    Fmain->Show();
  }
  void OpenMenu() { server_.Click(Fmain->Boption->Handle()); }
  std::vector<std::pair<std::string, bool>> Submenu(const std::string& caption) {
    std::vector<std::pair<std::string, bool>> items;
    // An entry is found only while the menu is open, so OpenMenu comes first. Without one the
    // result is an empty list, which then fails the comparison.
    if (const win::MenuEntry* e = server_.MenuEntry({caption}))
      for (const auto& c : e->children) items.emplace_back(c.caption, c.checked);
    return items;
  }
  bool PlaysToThePort() {
    Fmain->mp->SetFileName(Piece(0.2));
    Fmain->mp->Open();
    Fmain->mp->Play();
    // True only if the recorder heard something and the piece then came to its end, so playing on
    // the built-in synth instead does not pass.
    return rec_.WaitFor(1, 10) && PumpUntil([] { return !Fmain->mp->Playing(); });
  }

  // The order matters: the server is built before the recorder that connects to it, and destroyed
  // after it. Both exist before SetUp creates the form.
  media::testing::JackServer jack_;
  media::testing::JackRecorder rec_;
};

TEST_F(UmainOutput, MenuListsTheOutputsAndResetsWithTheChosenOnesChecked) {
  OpenMenu();
  EXPECT_NE(server_.MenuEntry({"サウンドフォント..."}), nullptr);
  using Items = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(Submenu("出力先"), (Items{{"内蔵シンセサイザー", true}, {rec_.PortName(), false}}));
  EXPECT_EQ(Submenu("リセット方式"), (Items{{"GSリセット", true},
                                            {"GMシステムオン", false},
                                            {"XGシステムオン", false},
                                            {"なし", false},
                                            {"自動", false}}));

  // Chosen: checked at the next opening, and a port found only now is listed.
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先"}, rec_.PortName()));
  ASSERT_TRUE((server_.Click(Fmain->Boption->Handle()), server_.ChooseSubmenuItem({"リセット方式"}, "なし")));
  media::testing::JackRecorder late("late");
  OpenMenu();
  EXPECT_EQ(Submenu("出力先"),
            (Items{{"内蔵シンセサイザー", false}, {rec_.PortName(), true}, {late.PortName(), false}}));
  EXPECT_EQ(Submenu("リセット方式"), (Items{{"GSリセット", false},
                                            {"GMシステムオン", false},
                                            {"XGシステムオン", false},
                                            {"なし", true},
                                            {"自動", false}}));
}

TEST_F(UmainOutput, ChoicesAreWrittenAndTheNextStartUsesThem) {
  // Nothing is written until the user chooses, so the key is still missing here.
  EXPECT_EQ(Setting("OutputPort"), "<none>");
  OpenMenu();
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先"}, rec_.PortName()));
  OpenMenu();
  ASSERT_TRUE(server_.ChooseSubmenuItem({"リセット方式"}, "XGシステムオン"));
  EXPECT_EQ(Setting("OutputPort"), rec_.PortName());
  // The setting holds a short code and not the caption of the menu item.
  EXPECT_EQ(Setting("Reset"), "XG");
  EXPECT_TRUE(PlaysToThePort());

  Restart();
  EXPECT_EQ(Fmain->mp->OutputPort(), rec_.PortName());
  EXPECT_EQ(Fmain->mp->ResetKind(), media::ResetKind::kXg);
  // Drops what was heard before the restart, so that the reset message found below must come from
  // the newly started program.
  rec_.Clear();
  EXPECT_TRUE(PlaysToThePort());
  const auto messages = rec_.Messages();
  const std::vector<std::uint8_t> xg = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.bytes == xg; }));

  // Back to the built-in synth.
  OpenMenu();
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先"}, "内蔵シンセサイザー"));
  EXPECT_EQ(Setting("OutputPort"), "");
  // From here on the recorder may hear only control changes. The mask 0xF0 drops the channel, so a
  // status of 0xB3 becomes 0xB0 and passes, while a note-on such as 0x90 fails.
  rec_.Clear();
  Fmain->mp->SetFileName(Piece(0.2));
  Fmain->mp->Open();
  Fmain->mp->Play();
  ASSERT_TRUE(PumpUntil([] { return !Fmain->mp->Playing(); }));
  // The port hears its all-off messages as it is let go, and no note.
  for (const auto& m : rec_.Messages()) EXPECT_EQ(m.bytes[0] & 0xF0, 0xB0);
  EXPECT_TRUE(Boxes().empty());
}

// The settle and the gap of [Settings] are read at start; a value that is no
// whole number keeps the default, one out of range is held to it.
TEST_F(UmainOutput, PortTimingComesFromTheSettings) {
  struct Row {
    const char* settle;
    const char* gap;
    long settleMs, gapMs;
  };
  for (const Row& row : {Row{nullptr, nullptr, 50, 40}, Row{"120", "0", 120, 0}, Row{"fast", "12ms", 50, 40},
                         Row{"-5", "99999", 0, 1000}}) {
    vcl::TIniFile ini(win::SettingsFile());
    ini.WriteString("Settings", "ResetSettle", row.settle ? row.settle : "");
    ini.WriteString("Settings", "SysExGap", row.gap ? row.gap : "");
    Restart();
    EXPECT_EQ(Fmain->mp->PortTiming().settle.count(), row.settleMs) << (row.settle ? row.settle : "(none)");
    EXPECT_EQ(Fmain->mp->PortTiming().sysexGap.count(), row.gapMs) << (row.gap ? row.gap : "(none)");
  }
}

// "出力先 (ポートB)": port B with port A by default; a port chosen is
// checked, written and read again at the next start.
TEST_F(UmainOutput, PortBChoiceIsCheckedWrittenAndKept) {
  using Items = std::vector<std::pair<std::string, bool>>;
  OpenMenu();
  EXPECT_EQ(Submenu("出力先 (ポートB)"), (Items{{"ポートAと同じ", true}, {rec_.PortName(), false}}));
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先 (ポートB)"}, rec_.PortName()));
  EXPECT_EQ(Setting("OutputPortB"), rec_.PortName());
  Restart();
  EXPECT_EQ(Fmain->mp->OutputPortB(), rec_.PortName());
  OpenMenu();
  EXPECT_EQ(Submenu("出力先 (ポートB)"), (Items{{"ポートAと同じ", false}, {rec_.PortName(), true}}));
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先 (ポートB)"}, "ポートAと同じ"));
  EXPECT_EQ(Setting("OutputPortB"), "");
}

// "ループ": twice by default, the choice checked, written and read again at
// the next start.
TEST_F(UmainOutput, LoopChoiceIsCheckedWrittenAndKept) {
  using Items = std::vector<std::pair<std::string, bool>>;
  OpenMenu();
  EXPECT_EQ(Submenu("ループ"),
            (Items{{"2回", true}, {"4回", false}, {"無限", false}, {"ループしない", false}}));
  ASSERT_TRUE(server_.ChooseSubmenuItem({"ループ"}, "無限"));
  EXPECT_EQ(Setting("Loops"), "Forever");
  EXPECT_EQ(Fmain->mp->LoopMode(), media::LoopMode::kForever);
  Restart();
  EXPECT_EQ(Fmain->mp->LoopMode(), media::LoopMode::kForever);
  OpenMenu();
  EXPECT_EQ(Submenu("ループ"),
            (Items{{"2回", false}, {"4回", false}, {"無限", true}, {"ループしない", false}}));
  ASSERT_TRUE(server_.ChooseSubmenuItem({"ループ"}, "ループしない"));
  EXPECT_EQ(Setting("Loops"), "Off");
}

// "パニック" while a piece plays to the port: the all-off messages and Reset
// All Controllers on all 16 channels at once, and the piece plays on.
TEST_F(UmainOutput, PanicSilencesEveryChannelAndThePiecePlaysOn) {
  OpenMenu();
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先"}, rec_.PortName()));
  Fmain->mp->SetFileName(Piece(1.0));
  Fmain->mp->Open();
  Fmain->mp->Play();
  ASSERT_TRUE(rec_.WaitFor(1, 10));
  ASSERT_TRUE(PumpUntil([&] {
    auto m = rec_.Messages();
    return std::any_of(m.begin(), m.end(), [](const auto& x) { return (x.bytes[0] & 0xF0) == 0x90; });
  }));
  rec_.Clear();
  Menu("パニック");
  ASSERT_TRUE(rec_.WaitFor(64, 2));
  std::set<std::pair<int, int>> got;
  for (const auto& m : rec_.Messages())
    if ((m.bytes[0] & 0xF0) == 0xB0) got.emplace(m.bytes[0] & 0x0F, m.bytes[1]);
  for (int ch = 0; ch < 16; ++ch)
    for (int cc : {120, 123, 121, 64})
      EXPECT_TRUE(got.count({ch, cc})) << "channel " << ch << " controller " << cc;
  EXPECT_TRUE(Fmain->mp->Playing());
  // The note's end still comes, as the piece plays on.
  EXPECT_TRUE(PumpUntil(
      [&] {
        auto m = rec_.Messages();
        return std::any_of(m.begin(), m.end(), [](const auto& x) { return (x.bytes[0] & 0xF0) == 0x80; });
      },
      5));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UmainOutput, SoundFontDialogStartsInTheCurrentFontsFolderAndTheEnvironmentWins) {
  const std::string font = (folder_ / "mine.sf2").string();
  std::filesystem::copy_file("/usr/share/sounds/sf2/TimGM6mb.sf2", font);
  // The SoundFont of the environment, as the program starts with it.
  const char* env = std::getenv("ORVELLA_SOUNDFONT");
  const std::string saved = env != nullptr ? env : "";
  ::setenv("ORVELLA_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
  // The environment is read when the program starts, so the change takes effect only with a new
  // form.
  Restart();
  OpenMenu();
  ASSERT_TRUE(server_.ChooseMenuItem("サウンドフォント..."));  // cancelled
  ASSERT_EQ(server_.FileDialogs().size(), 1u);
  const win::OpenFileRequest& request = server_.FileDialogs()[0].request;
  EXPECT_EQ(request.folder, "/usr/share/sounds/sf2/");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].second, "*.sf2;*.sf3;*.dls");
  EXPECT_EQ(Fmain->mp->SoundFont(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
  // A cancelled dialog writes nothing, and a font that came from the environment is not copied
  // into the settings either.
  EXPECT_EQ(Setting("SoundFont"), "<none>");

  server_.SetFileDialogAnswer(font);
  OpenMenu();
  ASSERT_TRUE(server_.ChooseMenuItem("サウンドフォント..."));
  // A font chosen in the dialog replaces the one from the environment at once, but only until the
  // next start, as the restart below shows.
  EXPECT_EQ(Fmain->mp->SoundFont(), font);
  EXPECT_EQ(Setting("SoundFont"), font);
  Fmain->mp->SetFileName(Piece(0.2));
  Fmain->mp->Open();  // on the chosen font
  OpenMenu();
  // Takes the answer away again, so the next dialog is cancelled. Its request is still recorded
  // and shows the folder of the new font.
  server_.SetFileDialogAnswer(std::nullopt);
  ASSERT_TRUE(server_.ChooseMenuItem("サウンドフォント..."));
  EXPECT_EQ(server_.FileDialogs().back().request.folder, folder_.string() + "/");

  // ORVELLA_SOUNDFONT wins over the INI at start; without it the INI counts.
  Restart();
  EXPECT_EQ(Fmain->mp->SoundFont(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
  ::unsetenv("ORVELLA_SOUNDFONT");
  Restart();
  EXPECT_EQ(Fmain->mp->SoundFont(), font);
  if (!saved.empty()) ::setenv("ORVELLA_SOUNDFONT", saved.c_str(), 1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UmainOutput, PortThatGoesWhilePlayingIsReportedOnceAndTheBuiltInSynthTakesOver) {
  OpenMenu();
  ASSERT_TRUE(server_.ChooseSubmenuItem({"出力先"}, rec_.PortName()));
  // Ten seconds, so that the piece is surely still playing when the port goes.
  Fmain->mp->SetFileName(Piece(10));
  Fmain->mp->Open();
  Fmain->mp->Play();
  // The port has to have received something first, or its end might come before the player used it
  // at all.
  ASSERT_TRUE(rec_.WaitFor(1, 10));
  rec_.Close();
  ASSERT_TRUE(PumpUntil([this] { return !server_.MessageBoxes().empty(); }, 3));
  PumpUntil([] { return false; }, 0.8);  // nothing more comes
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(rec_.PortName()), std::string::npos) << Boxes()[0];
  EXPECT_FALSE(Fmain->mp->Playing());
  EXPECT_FALSE(Fmain->mp->IsOpen());
  EXPECT_EQ(Fmain->mp->NotifyValue(), nvFailure);
  OpenMenu();
  using Items = std::vector<std::pair<std::string, bool>>;
  // The list is made anew at each opening: the closed port is gone, and the built-in synth is the
  // checked one.
  EXPECT_EQ(Submenu("出力先"), (Items{{"内蔵シンセサイザー", true}}));
  // No item was chosen, so the menu is still open and is closed by hand.
  server_.CloseMenu();

  Fmain->mp->SetFileName(Piece(0.2));
  Fmain->mp->Open();
  Fmain->mp->Play();
  EXPECT_TRUE(PumpUntil([] { return !Fmain->mp->Playing(); }));
  // Still the box from the lost port: playing on the synth adds no second one.
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(UmainOutput, PortMissingAtStartIsReportedOnceAndTheBuiltInSynthPlays) {
  vcl::TIniFile(win::SettingsFile()).WriteString("Settings", "OutputPort", "JACK: gone:in");
  Restart();
  EXPECT_EQ(Fmain->mp->OutputPort(), "JACK: gone:in");
  for (int piece = 0; piece < 2; ++piece) {
    Fmain->mp->SetFileName(Piece(0.2));
    Fmain->mp->Open();
    Fmain->mp->Play();
    EXPECT_TRUE(Fmain->mp->Playing());
    EXPECT_TRUE(PumpUntil([] { return !Fmain->mp->Playing(); }));
  }
  ASSERT_EQ(Boxes().size(), 1u);
  // What happened in Japanese, the port library's reason below it.
  const std::string told = "MIDI ﾎﾟｰﾄ JACK: gone:in が見つかりません。内蔵ｼﾝｾｻｲｻﾞｰで再生します\n";
  EXPECT_EQ(Boxes()[0].rfind(told, 0), 0u) << Boxes()[0];
  EXPECT_GT(Boxes()[0].size(), told.size() + 1) << "a reason follows";
  EXPECT_EQ(Fmain->mp->OutputPort(), "");
  EXPECT_EQ(Setting("OutputPort"), "JACK: gone:in");  // tried again at the next start
}

}  // namespace
