// The program's main window and viewer on the headless server, with the real
// archiver libraries beside the executable, the player on SDL's dummy output,
// and the work folder AppDir + "TEST" emptied before each test. Shared by the
// play list tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Umain.h"
#include "app/Umemo.h"
#include "archives/ARJ32.h"
#include "archives/CAB32.h"
#include "archives/LHA32.h"
#include "archives/RAR32.h"
#include "archives/TAR32.h"
#include "archives/ZIP32.h"
#include "platform/headless/HeadlessServer.h"
#include "platform/media/SmfWriter.h"
#include "platform/vcl/Application.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

namespace playlist {

namespace fs = std::filesystem;

class PlaylistFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A placement saved by an earlier run would move the window.
    const std::string exe = win::GetModuleFileName(nullptr);
    std::error_code ignored;
    fs::remove(win::ChangeFileExt(exe, ".ini"), ignored);
    const fs::path work = fs::path(win::ExtractFilePath(exe)) / "TEST";
    fs::remove_all(work, ignored);
    fs::create_directories(work);

    // As in a fresh process: no driver module keeps a library that an
    // earlier test loaded (perhaps from a folder of its own). A driver whose
    // library is missing has nothing loaded.
    FreeDriver<TLha32>();
    FreeDriver<TArj32>();
    FreeDriver<TCab32>();
    FreeDriver<TRar32>();
    FreeDriver<TZip32>();
    FreeDriver<TTar32>();

    vcl::Application->Initialize();
    vcl::Application->SetTitle("orvella");
    vcl::Application->CreateForm(Fmain);
    vcl::Application->CreateForm(FMemo);
    Fmain->Show();

    std::string pattern = (fs::temp_directory_path() / "orvella-playlist-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    tmp_ = pattern;
  }
  void TearDown() override {
    vcl::Application->DestroyForms();
    Fmain = nullptr;
    FMemo = nullptr;
    win::SetLibrarySearchFolders({});
    std::error_code ignored;
    fs::remove_all(tmp_, ignored);
  }

  // The program ended and started again: the forms destroyed (which keeps
  // the play list), `between` run, the forms made anew; the work folder as
  // it is.
  void Restart(const std::function<void()>& between = {}) {
    vcl::Application->DestroyForms();
    Fmain = nullptr;
    FMemo = nullptr;
    server_.ClearMessageBoxes();
    if (between) between();
    vcl::Application->Initialize();
    vcl::Application->SetTitle("orvella");
    vcl::Application->CreateForm(Fmain);
    vcl::Application->CreateForm(FMemo);
    Fmain->Show();
    server_.ProcessMessages();  // the kept list comes back
  }

  template <typename Driver>
  static void FreeDriver() {
    try {
      Driver().FreeDLL();
    } catch (const EArchiver&) {
    }
  }

  static std::string Fixture(const std::string& name) {
    return std::string(ORVELLA_FIXTURES_DIR) + "/" + name;
  }
  std::string Work() const { return AppDir + "TEST"; }

  // A drop of `paths` on the main window, as the desktop delivers it.
  void Drop(const std::vector<std::string>& paths) {
    ASSERT_TRUE(server_.Drop(Fmain->Handle(), paths, {20, 40}));
  }
  void Click(vcl::TButton* button) { server_.Click(button->Handle()); }
  void Select(int index) { server_.Select(Fmain->LBfiles->Handle(), index); }
  void Menu(const std::string& caption) {
    server_.Click(Fmain->Boption->Handle());
    ASSERT_TRUE(server_.ChooseMenuItem(caption));
  }

  std::string Caption() const { return server_.Text(Fmain->Handle()); }
  std::vector<std::string> Items() const { return server_.Items(Fmain->LBfiles->Handle()); }
  int Selection() const { return server_.Selection(Fmain->LBfiles->Handle()); }
  // The tooltips the list shows, entry by entry.
  std::vector<std::string> Tips() const {
    std::vector<std::string> tips;
    for (std::size_t i = 0; i < Items().size(); ++i)
      tips.push_back(server_.Tip(Fmain->LBfiles->Handle(), static_cast<int>(i)));
    return tips;
  }
  // `entries` as whole paths in the work folder.
  std::vector<std::string> InWork(const std::vector<std::string>& entries) const {
    std::vector<std::string> paths;
    for (const std::string& entry : entries) paths.push_back(Work() + "/" + entry);
    return paths;
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : server_.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  bool ViewerShown() const { return server_.Shown(FMemo->Handle()); }
  std::string ViewerText() const { return server_.Text(FMemo->Memo1->Handle()); }

  // Every file below `folder`, relative to it, sorted.
  static std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_directory()) files.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Writes `bytes` to `name` below the test's folder (folders made as needed).
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path path = fs::path(tmp_) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // A standard MIDI file of one held note, `seconds` long.
  static std::string Piece(double seconds) {
    media::SmfTrack t;
    t.Event(0, {0xC0, 0})
        .Event(0, {0x90, 60, 90})
        .Event(static_cast<std::uint32_t>(seconds * 960), {0x80, 60, 0});
    const auto bytes = media::WriteSmf(0, 480, {t.End()});
    return std::string(bytes.begin(), bytes.end());
  }
  // Runs the message loop until `done` holds or `seconds` passed.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      server_.ProcessMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  headless::HeadlessServer server_;
  std::string tmp_;
};

}  // namespace playlist
