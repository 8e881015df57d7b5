// "WAVで保存..." of the main window's menu, on the headless server with the
// player on SDL's dummy output: the file it writes against orvella-render's
// for the same song and settings, the proposed name and folder, cancelling,
// no piece to save, and a target that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/Umain.h"
#include "app/Usavewave.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/SmfWriter.h"
#include "platform/vcl/Application.h"
#include "platform/win/AppFolders.h"
#include "tests/support/AudioDriver.h"

using namespace vcl;

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveWave : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::PlayAtFullSpeed();
    std::filesystem::remove(win::SettingsFile());
    Application->Initialize();
    Application->SetTitle("orvella");
    Application->CreateForm(Fmain);
    Fmain->Show();
    folder_ =
        std::filesystem::path(::testing::TempDir()) /
        ("orvella_savewave_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    Application->DestroyForms();
    Fmain = nullptr;
    std::filesystem::remove_all(folder_);
  }

  void OpenMenu() { server_.Click(Fmain->Boption->Handle()); }
  bool Choose(const std::vector<std::string>& submenus, const std::string& caption) {
    OpenMenu();
    return server_.ChooseSubmenuItem(submenus, caption);
  }
  // Opens `path` in the player, as the list does.
  void Open(const std::string& path) {
    Fmain->mp->SetFileName(path);
    Fmain->mp->Open();
  }
  // Lets the rendering's window follow it until it is over.
  bool WaitForTheRendering(double seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      server_.ElapseTimers();
      server_.ProcessMessages();
      if (FSaveWave != nullptr && !FSaveWave->Busy()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // A song whose second half loops (CC 111 at its middle), `seconds` long.
  std::string LoopingSong(const std::string& name, double seconds) {
    const auto half = static_cast<std::uint32_t>(seconds * 480);
    media::SmfTrack t;
    t.Event(0, {0xC0, 0})
        .Event(0, {0x90, 60, 90})
        .Event(half, {0x80, 60, 0})
        .Event(0, {0xB0, 111, 0})
        .Event(0, {0x90, 67, 90})
        .Event(half, {0x80, 67, 0});
    auto bytes = media::WriteSmf(0, 480, {t.End()});
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // What orvella-render writes for `song` with these arguments.
  std::string Rendered(const std::string& song, const std::string& arguments) {
    const std::filesystem::path out = folder_ / "reference.wav";
    const std::string command = std::string("'") + ORVELLA_RENDER + "' --soundfont " + kFont + " " +
                                arguments + " '" + song + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string bytes = Contents(out);
    std::filesystem::remove(out);
    return bytes;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : server_.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // The files of the test's folder other than `keep`: what a rendering left.
  std::vector<std::string> Leftovers(const std::vector<std::string>& keep) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(name);
    }
    return names;
  }

  headless::HeadlessServer server_;
  std::filesystem::path folder_;
};

// Each loop setting (無限 at orvella-render's most), with a reset other than
// the default: the file equals orvella-render's byte for byte.
TEST_F(SaveWave, WritesWhatTheRendererWritesWithThePlayersSettings) {
  const std::string song = LoopingSong("Song.mid", 0.2);
  ASSERT_TRUE(Choose({"リセット方式"}, "XGシステムオン"));
  Open(song);
  const struct {
    const char* item;
    std::string loops;
  } cases[] = {
      {"4回", "4"},
      {"ループしない", "0"},
      {"無限", std::to_string(media::RenderOptions::kMaxLoops)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(Choose({"ループ"}, c.item));
    // A name typed without an extension gets .wav.
    const std::filesystem::path target = folder_ / (std::string("saved-") + c.loops);
    server_.SetSaveDialogAnswer(target.string());
    ASSERT_TRUE(Choose({}, "WAVで保存..."));
    ASSERT_TRUE(WaitForTheRendering());
    EXPECT_FALSE(server_.Shown(FSaveWave->Handle()));
    const std::string written = Contents(target.string() + ".wav");
    ASSERT_GT(written.size(), 44u);
    EXPECT_TRUE(written == Rendered(song, "--reset XG --loops " + c.loops)) << "the files differ";
  }
  // The dialog proposed the song's name with .wav, in the song's folder.
  ASSERT_FALSE(server_.SaveDialogs().empty());
  const win::SaveFileRequest& request = server_.SaveDialogs().back().request;
  EXPECT_EQ(request.fileName, "Song.wav");
  EXPECT_EQ(request.folder, folder_.string() + "/");
  EXPECT_EQ(request.extension, "wav");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveWave, CancelLeavesNoFileAndAFileThatWasThereAsItWas) {
  Open(LoopingSong("Long.mid", 1800));
  const std::filesystem::path existing = folder_ / "existing.wav";
  std::ofstream(existing) << "what was there";
  for (const std::filesystem::path& target : {existing, folder_ / "new.wav"}) {
    SCOPED_TRACE(target.string());
    server_.SetSaveDialogAnswer(target.string());
    ASSERT_TRUE(Choose({}, "WAVで保存..."));
    ASSERT_TRUE(FSaveWave->Busy());
    EXPECT_TRUE(server_.Shown(FSaveWave->Handle()));
    // While it runs the item is disabled.
    OpenMenu();
    EXPECT_FALSE(server_.ChooseMenuItem("WAVで保存..."));
    server_.Click(FSaveWave->BCancel->Handle());
    ASSERT_TRUE(WaitForTheRendering(20));
    EXPECT_FALSE(server_.Shown(FSaveWave->Handle()));
  }
  EXPECT_EQ(Contents(existing), "what was there");
  EXPECT_EQ(Leftovers({"Long.mid", "existing.wav"}), std::vector<std::string>{});
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveWave, NoPieceOrAWaveFileHasNothingToSave) {
  OpenMenu();
  EXPECT_FALSE(server_.ChooseMenuItem("WAVで保存..."));  // nothing open: disabled
  // A WAV piece: a short one the renderer writes.
  const std::string wave = (folder_ / "piece.wav").string();
  Open(LoopingSong("Short.mid", 0.1));
  server_.SetSaveDialogAnswer(wave);
  ASSERT_TRUE(Choose({}, "WAVで保存..."));
  ASSERT_TRUE(WaitForTheRendering());
  Open(wave);
  ASSERT_EQ(Fmain->mp->State().kind, media::PieceKind::kWave);
  OpenMenu();
  EXPECT_FALSE(server_.ChooseMenuItem("WAVで保存..."));
  // Should the command come anyway, it is refused with a box and no dialog.
  const std::size_t dialogs = server_.SaveDialogs().size();
  Fmain->NSaveWaveClick(nullptr);
  EXPECT_EQ(server_.SaveDialogs().size(), dialogs);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("WAVで保存できる曲がありません"), std::string::npos) << Boxes()[0];
}

TEST_F(SaveWave, ATargetThatCannotBeWrittenIsToldInABox) {
  Open(LoopingSong("Song.mid", 0.2));
  const std::string target = (folder_ / "no such folder" / "out.wav").string();
  server_.SetSaveDialogAnswer(target);
  ASSERT_TRUE(Choose({}, "WAVで保存..."));
  ASSERT_TRUE(WaitForTheRendering());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("WAVﾌｧｲﾙ " + target + " に書き込めません"), std::string::npos) << Boxes()[0];
  EXPECT_FALSE(std::filesystem::exists(folder_ / "no such folder"));
  EXPECT_FALSE(server_.Shown(FSaveWave->Handle()));
}

TEST(SaveWaveFolder, TheSongsFolderOrHomeForTheWorkFolder) {
  const char* home = std::getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  ::setenv("HOME", "/home/user", 1);
  const struct {
    const char* song;
    const char* work;
    const char* folder;
  } cases[] = {
      {"/music/games/", "/cache/orvella/TEST", "/music/games/"},
      {"/cache/orvella/TEST/", "/cache/orvella/TEST", "/home/user/"},
      {"/cache/orvella/TEST/inner/", "/cache/orvella/TEST", "/home/user/"},
      {"/cache/orvella/TEST2/", "/cache/orvella/TEST", "/cache/orvella/TEST2/"},
      {"/music/", "", "/music/"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveWaveFolder(c.song, c.work), c.folder) << c.song;
  if (saved.empty())
    ::unsetenv("HOME");
  else
    ::setenv("HOME", saved.c_str(), 1);
}

}  // namespace
