// The play list kept at the end and back at the next start: selected, not
// playing, with what is gone left out; hostile kept lists bounded and never
// opened.
#include <sys/stat.h>

#include <chrono>
#include <iostream>

#include "app/SavedPlaylist.h"
#include "platform/win/AppFolders.h"
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

using SavedPlaylist = PlaylistFixture;

const std::vector<std::string> kSongs = {"sub/c.mid", "a.mid", "b.rcp", "readme.txt"};

// Each row builds a list, changes the disk between the runs, restarts, and
// says what the list holds then.
TEST_F(SavedPlaylist, RoundTripsOfEveryKindOfList) {
  struct Row {
    const char* name;
    std::function<void()> before;   // the list of the first run
    std::function<void()> between;  // the disk between the runs
    std::function<std::vector<std::string>()> items;
    int selected;
  };
  auto folder = [this] {
    for (const char* name : {"m/x.mid", "m/sub/y.kar", "m/z.mid"}) Write(name, Piece(3));
    Drop({tmp_ + "/m"});
  };
  auto inFolder = [this](std::vector<std::string> names) {
    for (std::string& name : names) name = tmp_ + "/m/" + name;
    return names;
  };
  const Row rows[] = {
      {"a folder, its second entry playing",
       [&] {
         folder();
         Select(1);
       },
       [] {},
       [&] {
         return inFolder({"x.mid", "z.mid", "sub/y.kar"});
       },
       1},
      {"a folder whose entry before the selected one has gone",
       [&] {
         folder();
         Select(2);
       },
       [this] { fs::remove(tmp_ + "/m/x.mid"); },
       [&] {
         return inFolder({"z.mid", "sub/y.kar"});
       },
       1},
      {"a folder whose selected entry has gone",
       [&] {
         folder();
         Select(1);
       },
       [this] { fs::remove(tmp_ + "/m/z.mid"); },
       [&] {
         return inFolder({"x.mid", "sub/y.kar"});
       },
       -1},
      {"an archive, the text entry selected",
       [this] {
         Drop({Fixture("playlist/songs.lzh")});
         Select(3);
       },
       [] {}, [] { return kSongs; }, 3},
      {"a nested LZH opened",
       [this] {
         Drop({Fixture("playlist/nested.lzh")});
         Select(1);
       },
       [] {},
       [] {
         return std::vector<std::string>{"in/d.mid", "a.mid", "in/note.txt"};
       },
       -1},
      {"an archive whose work folder was emptied", [this] { Drop({Fixture("playlist/songs.lzh")}); },
       [this] {
         fs::remove_all(Work());
         fs::create_directories(Work());
       },
       [] { return std::vector<std::string>{}; }, -1},
      {"several dropped items",
       [this] {
         Drop({Write("one.mid", Piece(3)), Fixture("playlist/songs.zip"), Write("two.mid", Piece(3))});
       },
       [] {},
       [this] {
         return std::vector<std::string>{tmp_ + "/one.mid", Fixture("playlist/songs.zip"), tmp_ + "/two.mid"};
       },
       0},
      {"an empty list", [] {}, [] {}, [] { return std::vector<std::string>{}; }, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Restart();  // a list of the row before is kept: this run starts with it
    Fmain->LBfiles->Items()->Clear();
    fs::remove_all(tmp_ + "/m");
    row.before();
    ASSERT_TRUE(Boxes().empty()) << Boxes()[0];
    row.between();
    Restart();
    EXPECT_EQ(Items(), row.items());
    EXPECT_EQ(Selection(), row.selected);
    EXPECT_FALSE(Fmain->mp->IsOpen());  // selected, not playing
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    // Entries of the work folder show their whole path as before.
    const std::vector<std::string> items = Items();
    const std::vector<std::string> tips = Tips();
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(tips[i], items[i].front() == '/' ? items[i] : Work() + "/" + items[i]);
  }
}

TEST_F(SavedPlaylist, ThePositionOfThePlayingPieceIsKept) {
  Drop({Fixture("playlist/songs.lzh")});
  ASSERT_TRUE(PumpUntil([] { return Fmain->mp->Position() > 300; }));
  Restart();
  EXPECT_EQ(Selection(), 0);
  const long long kept = Fmain->RestoredPositionMs();
  EXPECT_GT(kept, 300);
  EXPECT_LT(kept, 3000);
  // "再開" plays it on from there, and the desktop's media controls are told
  // that it can.
  EXPECT_FALSE(Fmain->mp->IsOpen());
  EXPECT_TRUE(Fmain->NowPlaying().resumable);
  Click(Fmain->BPlay);
  EXPECT_FALSE(Fmain->NowPlaying().resumable);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/sub/c.mid");
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_GE(Fmain->mp->Position(), kept - 50);  // (a position of the audio block it falls in)
  EXPECT_EQ(Fmain->RestoredPositionMs(), 0);
  // Another entry selected, but nothing of it played: no position, and
  // "再開" plays nothing.
  Select(3);
  Restart();
  EXPECT_EQ(Selection(), 3);
  EXPECT_EQ(Fmain->RestoredPositionMs(), 0);
  EXPECT_FALSE(Fmain->NowPlaying().resumable);
  Click(Fmain->BPlay);
  EXPECT_FALSE(Fmain->mp->IsOpen());
  EXPECT_FALSE(ViewerShown());
}

TEST_F(SavedPlaylist, TheSettingTurnsItOffAndTheKeptListGoes) {
  Drop({Fixture("playlist/songs.lzh")});
  Restart();
  ASSERT_EQ(Items(), kSongs);
  server_.Click(Fmain->Boption->Handle());
  const win::MenuEntry* item = server_.MenuEntry({"前回のリストを開く"});
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->checked);
  ASSERT_TRUE(server_.ChooseMenuItem("前回のリストを開く"));
  EXPECT_FALSE(fs::exists(win::SavedListFile()));
  Restart();
  EXPECT_TRUE(Items().empty());
  EXPECT_FALSE(Fmain->NRestoreList->Checked());
  EXPECT_FALSE(fs::exists(win::SavedListFile()));  // and none is kept while it is off
  Menu("前回のリストを開く");
  Drop({Fixture("playlist/songs.lzh")});
  Restart();
  EXPECT_EQ(Items(), kSongs);
}

// A kept list written by someone else: bounded, each entry looked at, none
// opened. The file is written as it stands, then the program starts.
TEST_F(SavedPlaylist, HostileKeptListsAreBoundedAndNeverOpened) {
  const std::string piece = Write("ok.mid", Piece(1));
  const std::string fifo = tmp_ + "/pipe.mid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(tmp_ + "/folder.mid");
  auto list = [](const std::string& body) { return "orvella-list 1\nkind paths\n" + body; };
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> items;
    int selected;
  };
  const std::string longName(100 * 1024, 'a');
  const Row rows[] = {
      {"not a list of ours", "kind paths\nentry " + piece + "\n", {}, -1},
      {"NUL bytes",
       list("selected 1\nentry " + piece + std::string(1, '\0') + "x\nentry " + piece + "\n"),
       {piece},
       0},
      {"a 100 KB name", list("selected 1\nentry /" + longName + ".mid\nentry " + piece + "\n"), {piece}, 0},
      {"/proc, a FIFO, a folder, a relative and a missing name",
       list("entry /proc/self/status\nentry /proc/self/cwd\nentry " + fifo + "\nentry " + tmp_ +
            "/folder.mid\nentry ok.mid\nentry " + tmp_ + "/gone.mid\nentry " + piece + "\n"),
       {piece},
       -1},
      {"work folder entries out of it",
       "orvella-list 1\nkind work\nfolder " + Work() + "\nentry ../" + fs::path(tmp_).filename().string() +
           "/ok.mid\nentry " + piece + "\n",
       {},
       -1},
      {"another work folder", "orvella-list 1\nkind work\nfolder " + tmp_ + "\nentry ok.mid\n", {}, -1},
      {"a last line cut off, escapes and numbers out of range",
       list("selected -7\nposition -1\nentry " + piece + "\nentry " + piece + "\\q\nentry " + piece),
       {piece},
       -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Restart([&] { std::ofstream(win::SavedListFile(), std::ios::binary | std::ios::trunc) << row.text; });
    EXPECT_EQ(Items(), row.items);
    EXPECT_EQ(Selection(), row.selected);
    EXPECT_FALSE(Fmain->mp->IsOpen());
    EXPECT_EQ(Fmain->RestoredPositionMs(), 0);
  }

  // The kept list's place taken by a FIFO: read as no list, without waiting.
  Restart([] {
    fs::remove(win::SavedListFile());
    ASSERT_EQ(::mkfifo(win::SavedListFile().c_str(), 0600), 0);
  });
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(fs::is_fifo(win::SavedListFile()));

  // A million entries: only the first kMaxSavedEntries are read.
  auto t0 = std::chrono::steady_clock::now();
  Restart([&] {
    fs::remove(win::SavedListFile());
    std::ofstream out(win::SavedListFile(), std::ios::binary | std::ios::trunc);
    out << "orvella-list 1\nkind paths\nselected 999999\n";
    const std::string line = "entry " + piece + "\n";
    for (int i = 0; i < 1000000; ++i) out << line;
    t0 = std::chrono::steady_clock::now();
  });
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(Items().size(), kMaxSavedEntries);
  EXPECT_EQ(Selection(), -1);  // the selected entry lay past the bound
  EXPECT_FALSE(Fmain->mp->IsOpen());
  std::cout << "start with a kept list of 1,000,000 entries: " << ms << " ms\n";
}

}  // namespace
}  // namespace playlist
