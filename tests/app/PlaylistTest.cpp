// The play list end to end: drops of files, folders and archives on the main
// window, unpacked by the real archiver libraries into the work folder, and
// the entries opened by "次", "前" and the list, with the real player and
// viewer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

#include "platform/win/FolderAside.h"
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

using Playlist = PlaylistFixture;

const std::vector<std::string> kSongs = {"sub/c.mid", "a.mid", "b.rcp", "readme.txt"};
constexpr const char* kOnlyForArchives = "このボタンはアーカイブファイルを解凍したものに対してのみ有効です";

TEST_F(Playlist, EachArchiveFormatListsMidiFirstAndPlaysEntryZero) {
  for (const char* name : {"songs.lzh", "songs.zip", "songs.tgz", "songs.rar"}) {
    SCOPED_TRACE(name);
    // Something left by the archive before: emptied by the drop.
    std::ofstream(Work() + "/stale.mid") << "x";
    Drop({Fixture(std::string("playlist/") + name)});
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_EQ(Caption(), name);
    EXPECT_EQ(Items(), kSongs);
    EXPECT_EQ(Tips(), InWork(kSongs));  // the whole path of each entry
    EXPECT_EQ(Selection(), 0);
    EXPECT_EQ(Fmain->mp->FileName(), Work() + "/sub/c.mid");
    EXPECT_TRUE(Fmain->mp->Playing());
    EXPECT_EQ(FilesBelow(Work()), (std::vector<std::string>{"a.mid", "b.rcp", "readme.txt", "sub/c.mid"}));
  }
}

// Every family of archive extensions reaches its library. The fixtures' MIDI
// files are not all playable: an entry 0 that the player refuses shows its
// error, with the list in place.
TEST_F(Playlist, EveryArchiveFamilyIsUnpackedByItsLibrary) {
  struct Row {
    const char* fixture;
    std::vector<std::string> listed;  // sorted
    bool refused;                     // entry 0 is no playable piece
  };
  const std::vector<std::string> tree = {"readme.txt", "song.mid", "sub/b.mid", "sub/deep/long.mid"};
  const Row rows[] = {
      {"cab/plain.cab", {"readme.txt", "song.mid", "sub/b.mid"}, true},
      {"arj/songs.arj",
       {"nested.lzh", "sub/deep/c.mid", "曲集/第1曲.mid", "表/ソ.mid", "読んでね.txt"},
       false},
      {"tar/plain.tar", tree, true},
      {"tar/plain.tgz", tree, true},
      {"tar/plain.taz", tree, true},
      {"tar/plain.tar.bz2", tree, true},
      {"tar/song.mid.gz", {"song.mid"}, false},
      {"tar/long.mid.Z", {"long.mid"}, true},
      {"tar/readme.txt.bz2", {"readme.txt"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixture);
    // A refused entry 0 of the row before leaves a name whose Open failed;
    // the next drop works all the same.
    server_.ClearMessageBoxes();
    Drop({Fixture(row.fixture)});
    std::vector<std::string> listed = Items();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, row.listed);
    const bool midi = Items().size() > 0 && Items()[0].ends_with(".mid");
    EXPECT_EQ(Selection(), midi ? 0 : -1);
    ASSERT_EQ(Boxes().size(), row.refused ? 1u : 0u) << (Boxes().empty() ? "" : Boxes()[0]);
    if (row.refused) {
      EXPECT_EQ(Boxes()[0],
                "ﾌｧｲﾙ " + Work() + "/" + Items()[0] + " は壊れているか、正しい形式ではありません.");
    }
  }
}

// Several items at once: the list becomes the items in their order (files
// and archives as full paths, folders as their MIDI files) and the first
// piece among them plays; the work folder is left alone until an archive
// entry is opened.
TEST_F(Playlist, SeveralDroppedItemsBecomeTheListAndTheFirstPiecePlays) {
  const std::string notes = Write("notes.txt", "text");
  const std::string one = Write("one.mid", Piece(3));
  Write("music/x.mid", Piece(1));
  Write("music/sub/y.mid", Piece(1));
  Write("music/readme.txt", "not listed");
  fs::copy_file(Fixture("playlist/songs.lzh"), tmp_ + "/songs.lzh");
  const std::string lzh = tmp_ + "/songs.lzh";
  const std::string zip = Fixture("playlist/texts.zip");
  std::ofstream(Work() + "/left.mid") << "x";

  Drop({notes, lzh, tmp_ + "/music", one, zip});
  EXPECT_EQ(Caption(), "notes.txt");
  const std::vector<std::string> want = {notes, lzh, tmp_ + "/music/sub/y.mid", tmp_ + "/music/x.mid",
                                         one,   zip};
  EXPECT_EQ(Items(), want);
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(Fmain->mp->FileName(), tmp_ + "/music/sub/y.mid");
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_FALSE(ViewerShown());
  EXPECT_EQ(FilesBelow(Work()), std::vector<std::string>{"left.mid"});

  // Entries open where they are: a text in the viewer, a piece in the player.
  Select(0);
  EXPECT_TRUE(ViewerShown());
  EXPECT_EQ(ViewerText(), "text");
  Select(4);
  EXPECT_EQ(Fmain->mp->FileName(), one);
  EXPECT_TRUE(Fmain->mp->Playing());

  // An archive entry unpacks as a drop of it alone would; the dropped
  // archive itself stays.
  Select(1);
  EXPECT_EQ(Caption(), "songs.lzh");
  EXPECT_EQ(Items(), kSongs);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/sub/c.mid");
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_TRUE(fs::exists(lzh));
  EXPECT_EQ(FilesBelow(Work()), (std::vector<std::string>{"a.mid", "b.rcp", "readme.txt", "sub/c.mid"}));
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

TEST_F(Playlist, SeveralDroppedItemsWithoutAPieceListThemAndPlayNothing) {
  const std::string piece = Write("one.mid", Piece(3));
  Drop({piece});
  ASSERT_TRUE(Fmain->mp->Playing());
  const std::string notes = Write("notes.txt", "text");
  fs::create_directories(tmp_ + "/empty");
  const std::string zip = Fixture("playlist/texts.zip");
  Drop({zip, tmp_ + "/empty", notes});
  EXPECT_EQ(Items(), (std::vector<std::string>{zip, notes}));
  EXPECT_EQ(Selection(), -1);
  EXPECT_FALSE(Fmain->mp->Playing());  // stopped by the drop
  EXPECT_FALSE(ViewerShown());
  EXPECT_TRUE(Boxes().empty());

  // A file whose extension plays nothing goes to the player when opened, as
  // a drop of it alone; a dropped ".Lzh" is no archive and stays where it is.
  fs::copy_file(Fixture("playlist/songs.lzh"), tmp_ + "/songs.Lzh");
  Drop({tmp_ + "/songs.Lzh", piece});
  EXPECT_EQ(Selection(), 1);
  Select(0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Fmain->mp->FileName(), tmp_ + "/songs.Lzh");
  EXPECT_TRUE(fs::exists(tmp_ + "/songs.Lzh"));
  EXPECT_EQ(Items(), (std::vector<std::string>{tmp_ + "/songs.Lzh", piece}));

  // Among several items a folder is a folder whatever its name, and a file
  // without extension is a file.
  Write("My.Music/x.mid", Piece(1));
  const std::string noext = Write("noext", "text");
  Drop({noext, tmp_ + "/My.Music"});
  EXPECT_EQ(Items(), (std::vector<std::string>{noext, tmp_ + "/My.Music/x.mid"}));
  EXPECT_EQ(Selection(), 1);
  EXPECT_TRUE(Fmain->mp->Playing());
}

// One dropped item behaves as it always did: a file plays and the list stays.
TEST_F(Playlist, OneDroppedFilePlaysAndKeepsTheList) {
  const std::string piece = Write("one.mid", Piece(3));
  Drop({Fixture("playlist/songs.zip")});
  ASSERT_EQ(Items(), kSongs);
  Drop({piece});
  EXPECT_EQ(Caption(), "one.mid");
  EXPECT_EQ(Fmain->mp->FileName(), piece);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_EQ(Items(), kSongs);
  EXPECT_EQ(Selection(), 0);
  EXPECT_TRUE(Boxes().empty());
}

// Once a piece has been opened, its title (the song's first track name, here
// in Shift-JIS) heads its entry's tooltip; a piece without one keeps the path.
TEST_F(Playlist, AnOpenedPiecesTitleJoinsItsTooltip) {
  const std::string top = tmp_ + "/titled";
  media::SmfTrack t;
  t.Meta(0, 0x03, "\x96\xe9\x96\xbe\x82\xaf")  // 夜明け
      .Event(0, {0x90, 60, 90})
      .Event(480, {0x80, 60, 0})
      .End();
  const auto titled = media::WriteSmf(0, 480, {t});
  Write("titled/a.mid", std::string(titled.begin(), titled.end()));
  Write("titled/b.mid", Piece(1));
  Drop({top});
  const std::vector<std::string> paths = {top + "/a.mid", top + "/b.mid"};
  ASSERT_EQ(Items(), paths);
  EXPECT_EQ(Tips(), paths) << "not opened yet";
  Click(Fmain->BNext);
  Click(Fmain->BNext);
  EXPECT_EQ(Tips(), (std::vector<std::string>{"夜明け\n" + paths[0], paths[1]}));
}

TEST_F(Playlist, FolderDropListsFullPathsSubfoldersFirstAndStopsThePiece) {
  const std::string top = tmp_ + "/music";
  Write("music/x.mid", Piece(1));
  Write("music/sub/y.mid", Piece(1));
  Write("music/sub/deep/z.MID", Piece(1));
  Write("music/.hidden.mid", Piece(1));
  Write("music/readme.txt", "text");
  Drop({Fixture("playlist/songs.lzh")});
  ASSERT_TRUE(Fmain->mp->Playing());

  Drop({top});
  EXPECT_EQ(Caption(), "music");
  const std::vector<std::string> want = {top + "/sub/deep/z.MID", top + "/sub/y.mid", top + "/x.mid"};
  EXPECT_EQ(Items(), want);
  EXPECT_EQ(Tips(), want);
  EXPECT_EQ(Selection(), -1);
  EXPECT_FALSE(Fmain->mp->Playing());
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/sub/c.mid");
  // Only an archive drop empties the work folder.
  EXPECT_EQ(FilesBelow(Work()).size(), 4u);

  // "次" with nothing selected opens entry 0, where it is.
  Click(Fmain->BNext);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), want[0]);
  EXPECT_TRUE(Fmain->mp->Playing());

  // The same folder with a trailing separator: an empty name part, an empty
  // caption, the same entries.
  Drop({top + "/"});
  EXPECT_EQ(Caption(), "");
  EXPECT_EQ(Items(), want);
  EXPECT_EQ(Selection(), -1);
  // "前" with nothing selected opens entry 0 too.
  Click(Fmain->BPrev);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), want[0]);
  EXPECT_TRUE(Boxes().empty());
}

// MIDI files go by five extensions, in this order: .MID, .MIDI, .KAR, .RMI,
// .SMF (letters in any case); each group lists subfolders first. An archive
// lists them before its songs and texts and plays the first; every one of
// them opens as MIDI.
TEST_F(Playlist, MidiFilesOfEveryExtensionAreListedAndPlay) {
  Drop({Fixture("playlist/kinds.lzh")});
  const std::vector<std::string> listed = {"a.mid", "c.midi", "sub/g.kar", "b.KAR",
                                           "d.rmi", "e.smf",  "f.rcp",     "readme.txt"};
  ASSERT_EQ(Items(), listed);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/a.mid");
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(listed[static_cast<std::size_t>(i)]);
    Select(i);
    EXPECT_EQ(Fmain->mp->FileName(), Work() + "/" + listed[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(Fmain->mp->Playing());
  }
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);

  // A folder: the same extensions, whole paths; other files are passed over.
  const std::string top = tmp_ + "/kinds";
  const std::string smf = Piece(1);
  std::string riff = "data" + std::string(4, '\0') + smf + (smf.size() % 2 != 0 ? std::string(1, '\0') : "");
  for (int b = 0; b < 4; ++b) riff[4 + b] = static_cast<char>((smf.size() >> (8 * b)) & 0xFF);
  std::string rmi = "RIFF" + std::string(4, '\0') + "RMID" + riff;
  for (int b = 0; b < 4; ++b) rmi[4 + b] = static_cast<char>(((riff.size() + 4) >> (8 * b)) & 0xFF);
  Write("kinds/x.mid", smf);
  Write("kinds/y.KAR", smf);
  Write("kinds/sub/z.Midi", smf);
  Write("kinds/w.rmi", rmi);
  Write("kinds/v.smf", smf);
  Write("kinds/u.wav", "RIFF");
  Write("kinds/t.midx", smf);
  Drop({top});
  const std::vector<std::string> found = {top + "/x.mid", top + "/sub/z.Midi", top + "/y.KAR", top + "/w.rmi",
                                          top + "/v.smf"};
  ASSERT_EQ(Items(), found);
  for (int i = 0; i < static_cast<int>(found.size()); ++i) {
    SCOPED_TRACE(found[static_cast<std::size_t>(i)]);
    Select(i);
    EXPECT_EQ(Fmain->mp->FileName(), found[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(Fmain->mp->Playing());
  }
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
}

// Paths whose extension decides against their kind: a folder with a dot goes
// to the player, a file without extension is searched as a folder, and an
// archive whose extension is in mixed case goes to the player.
TEST_F(Playlist, TheExtensionAloneDecidesWhatADropIs) {
  struct Row {
    std::string path;
    std::string caption;
    bool errorBox;   // the player refused it
    bool listEmpty;  // the list was cleared (else it keeps the archive's)
  };
  fs::create_directories(tmp_ + "/My.Music");
  Write("My.Music/x.mid", Piece(1));
  Write("noext", Piece(1));
  fs::copy_file(Fixture("playlist/songs.lzh"), tmp_ + "/songs.Lzh");
  const Row rows[] = {
      {tmp_ + "/My.Music", "My.Music", true, false},
      {tmp_ + "/songs.Lzh", "songs.Lzh", true, false},
      {tmp_ + "/noext", "noext", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    Drop({Fixture("playlist/songs.lzh")});
    ASSERT_EQ(Items(), kSongs);
    server_.ClearMessageBoxes();

    Drop({row.path});
    EXPECT_EQ(Caption(), row.caption);
    EXPECT_EQ(Boxes().size(), row.errorBox ? 1u : 0u);
    if (row.errorBox) {
      EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
      EXPECT_EQ(Fmain->mp->FileName(), row.path);
      EXPECT_FALSE(Fmain->mp->IsOpen());
    }
    EXPECT_EQ(Items(), row.listEmpty ? std::vector<std::string>{} : kSongs);
    EXPECT_EQ(FilesBelow(Work()).size(), 4u);  // the work folder untouched

    // Every row leaves a working program: an entry opens and plays.
    if (!row.listEmpty) {
      Select(1);
      EXPECT_EQ(Fmain->mp->FileName(), Work() + "/a.mid");
      EXPECT_TRUE(Fmain->mp->Playing());
    }
  }
}

TEST_F(Playlist, AnArchiveWithoutMidiListsItsOtherFilesAndPlaysNothing) {
  struct Row {
    const char* fixture;
    std::vector<std::string> items;
  };
  const Row rows[] = {
      {"rar/rar.rar", {"testdir/test.txt", "test.txt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixture);
    Drop({Fixture("playlist/songs.tgz")});
    ASSERT_TRUE(Fmain->mp->Playing());
    Drop({Fixture(row.fixture)});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Items(), row.items);
    EXPECT_EQ(Selection(), -1);
    EXPECT_FALSE(Fmain->mp->Playing());  // stopped by the drop, nothing new
    EXPECT_EQ(Fmain->mp->FileName(), Work() + "/sub/c.mid");
    EXPECT_FALSE(ViewerShown());
  }
}

// An archive holding nothing the list shows (pictures, a program's data) is
// taken out of the work folder again, and one line says so; opened as a
// nested LZH, only what it brought goes.
TEST_F(Playlist, AnArchiveWithNothingToListSaysSoAndLeavesNothingBehind) {
  for (const char* name : {"nothing.lzh", "nothing.zip"}) {
    SCOPED_TRACE(name);
    server_.ClearMessageBoxes();
    Drop({Fixture("playlist/songs.zip")});
    Drop({Fixture(std::string("playlist/") + name)});
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(FilesBelow(Work()).empty()) << FilesBelow(Work())[0];
    EXPECT_TRUE(fs::is_directory(Work()));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], std::string("書庫 ") + name +
                              " には一覧に載せるファイル (MIDI、レコンポーザ、テキスト、LZH) がありません");
    EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella warning");
  }

  server_.ClearMessageBoxes();
  Drop({Fixture("playlist/nestednothing.lzh")});
  ASSERT_EQ(Items(), (std::vector<std::string>{"a.mid", "pics.lzh"}));
  EXPECT_TRUE(Boxes().empty());
  Select(1);
  EXPECT_EQ(Items(), std::vector<std::string>{"a.mid"});
  EXPECT_EQ(FilesBelow(Work()), std::vector<std::string>{"a.mid"});
  EXPECT_EQ(Boxes(),
            std::vector<std::string>{
                "書庫 pics.lzh には一覧に載せるファイル (MIDI、レコンポーザ、テキスト、LZH) がありません"});
}

TEST_F(Playlist, OpeningEntriesPlaysShowsTextOrDoesNothing) {
  Drop({Fixture("playlist/songs.lzh")});
  // A relative entry is looked for in the work folder, wherever the current
  // folder is (here one holding another a.mid).
  Write("a.mid", Piece(1));
  const std::string before = fs::current_path().string();
  ASSERT_EQ(::chdir(tmp_.c_str()), 0);
  Select(1);
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/a.mid");
  EXPECT_TRUE(Fmain->mp->Playing());

  // .RCP: a Recomposer song, played like a MIDI file.
  Select(2);
  EXPECT_EQ(Selection(), 2);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/b.rcp");
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_FALSE(ViewerShown());

  // .TXT: the Shift-JIS readme in the viewer, its full path as the caption;
  // the player plays on.
  Select(3);
  EXPECT_TRUE(ViewerShown());
  EXPECT_EQ(server_.Text(FMemo->Handle()), Work() + "/readme.txt");
  EXPECT_EQ(ViewerText().substr(0, ViewerText().find('\n')),
            "ようこそ。このアーカイブには MIDI ファイルが入っています。");
  EXPECT_NE(ViewerText().find("曲名：テスト曲"), std::string::npos);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_TRUE(Boxes().empty());
}

// Member names stored in Shift-JIS (one with 0x5C as its second byte, "表")
// come out as the host's names, are listed and open; so does a nested LZH.
TEST_F(Playlist, ShiftJisNamesAreListedAndOpen) {
  Drop({Fixture("lzh/songs.lzh")});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  std::vector<std::string> items = Items();
  ASSERT_EQ(items.size(), 6u);
  // The MIDI files first (their order is the folder search's), then the
  // readme, then the nested archive.
  std::vector<std::string> midi(items.begin(), items.begin() + 4);
  std::sort(midi.begin(), midi.end());
  EXPECT_EQ(midi,
            (std::vector<std::string>{"sub/deep/c.mid", "曲集/第1曲.mid", "曲集/第2曲.mid", "表/ソ.mid"}));
  EXPECT_EQ(items[4], "読んでね.txt");
  EXPECT_EQ(items[5], "nested.lzh");
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/" + items[0]);
  EXPECT_TRUE(Fmain->mp->Playing());

  const auto it = std::find(items.begin(), items.end(), "表/ソ.mid");
  Select(static_cast<int>(it - items.begin()));
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/表/ソ.mid");
  EXPECT_TRUE(Fmain->mp->Playing());
  Select(4);
  EXPECT_EQ(ViewerText(), "このアーカイブには MIDI ファイルが入っています。\n");
  EXPECT_EQ(server_.Text(FMemo->Handle()), Work() + "/読んでね.txt");

  Select(5);
  items = Items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_NE(std::find(items.begin(), items.end(), "内側/曲.mid"), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), "nested.lzh"), items.end());
  EXPECT_EQ(Selection(), -1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Playlist, NextAndPreviousWalkTheListWithinItsEnds) {
  // An empty list: the warning, nothing else.
  Click(Fmain->BNext);
  Click(Fmain->BPrev);
  ASSERT_EQ(server_.MessageBoxes().size(), 2u);
  for (const auto& box : server_.MessageBoxes()) {
    EXPECT_EQ(box.text, kOnlyForArchives);
    EXPECT_EQ(box.caption, "orvella warning");
    EXPECT_EQ(box.type, win::MB_OK);
  }
  EXPECT_TRUE(Fmain->mp->FileName().empty());
  server_.ClearMessageBoxes();

  Drop({Fixture("playlist/songs.lzh")});
  struct Step {
    vcl::TButton* button;
    int selection;
    std::string playing;  // the player's file afterwards
    bool viewer;          // the viewer shown afterwards
  };
  const std::string c = Work() + "/sub/c.mid", a = Work() + "/a.mid", b = Work() + "/b.rcp";
  const Step steps[] = {
      {Fmain->BNext, 1, a, false}, {Fmain->BNext, 2, b, false},  // .RCP: a piece too
      {Fmain->BNext, 3, b, true},                                // the readme
      {Fmain->BNext, 3, b, true},                                // at the last entry: it again
      {Fmain->BPrev, 2, b, true},  {Fmain->BPrev, 1, a, true},
      {Fmain->BPrev, 0, c, true},  {Fmain->BPrev, 0, c, true},  // at the first entry: it again
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    FMemo->Hide();
    Click(step.button);
    EXPECT_EQ(Selection(), step.selection);
    EXPECT_EQ(Fmain->mp->FileName(), step.playing);
    EXPECT_EQ(ViewerShown(), step.viewer && Items()[step.selection] == "readme.txt");
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Playlist, ANestedLzhJoinsTheWorkFolderAndLeavesNothingSelected) {
  Drop({Fixture("playlist/nested.lzh")});
  ASSERT_EQ(Items(), (std::vector<std::string>{"a.mid", "inner.lzh"}));
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/a.mid");
  ASSERT_TRUE(PumpUntil([] { return Fmain->mp->Position() > 200; }));
  const long long playedBefore = Fmain->mp->Position();
  const unsigned piece = Fmain->mp->State().piece;

  Select(1);
  EXPECT_TRUE(Boxes().empty());
  // Nothing of the inner archive played on the way (its members join a work
  // folder that is not empty): one piece opened, a.mid.
  EXPECT_EQ(Fmain->mp->State().piece, piece + 1);
  EXPECT_EQ(Items(), (std::vector<std::string>{"in/d.mid", "a.mid", "in/note.txt"}));
  EXPECT_EQ(Tips(), InWork(Items()));
  EXPECT_EQ(Selection(), -1);
  EXPECT_EQ(FilesBelow(Work()), (std::vector<std::string>{"a.mid", "in/d.mid", "in/note.txt"}));
  // The first entry before the opening was MIDI: played again from its start.
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/a.mid");
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_LT(Fmain->mp->Position(), playedBefore);
}

// A nested LZH that holds an LZH of its own name: the archive that was
// opened goes, the one of the same name that came out of it stays.
TEST_F(Playlist, ANestedLzhOfItsOwnNameKeepsTheOneThatCameOut) {
  Drop({Fixture("playlist/selfnest.lzh")});
  ASSERT_EQ(Items(), std::vector<std::string>{"same.lzh"});
  Select(0);
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Items(), (std::vector<std::string>{"a.mid", "same.lzh"}));
  EXPECT_EQ(FilesBelow(Work()), (std::vector<std::string>{"a.mid", "same.lzh"}));
  // It is the inner archive: opening it gives its own member.
  Select(1);
  EXPECT_EQ(Items(), (std::vector<std::string>{"a.mid", "e.mid"}));
  EXPECT_EQ(FilesBelow(Work()), (std::vector<std::string>{"a.mid", "e.mid"}));
}

// An archive dragged back onto the window out of the work folder (a member of
// the last archive, seen in a file manager) is unpacked like any other, not
// deleted with the folder's emptying first: whether it lies there itself, in
// a subfolder, or a link outside leads to it. Nothing is left beside the
// work folder afterwards.
TEST_F(Playlist, AnArchiveDroppedFromTheWorkFolderIsUnpackedNotLost) {
  const std::vector<std::string> inner = {"in/d.mid", "in/note.txt"};
  const fs::path parent = fs::path(Work()).parent_path();
  auto besideWork = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(parent)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("TEST", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = besideWork();
  struct Case {
    const char* what;
    std::function<std::string()> place;  // puts inner.lzh somewhere, gives the path dropped
  } cases[] = {
      {"in the work folder", [&] { return Work() + "/inner.lzh"; }},
      {"in a subfolder of it",
       [&] {
         fs::create_directories(Work() + "/sub");
         fs::rename(Work() + "/inner.lzh", Work() + "/sub/inner.lzh");
         return Work() + "/sub/inner.lzh";
       }},
      {"through a link from outside",
       [&] {
         const std::string link = tmp_ + "/link.lzh";
         fs::create_symlink(Work() + "/inner.lzh", link);
         return link;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.ClearMessageBoxes();
    Drop({Fixture("playlist/nested.lzh")});
    ASSERT_EQ(Items(), (std::vector<std::string>{"a.mid", "inner.lzh"}));
    Drop({c.place()});
    EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
    EXPECT_EQ(Items(), inner);
    EXPECT_EQ(Selection(), 0);
    EXPECT_EQ(FilesBelow(Work()), inner);
    EXPECT_EQ(Fmain->mp->FileName(), Work() + "/in/d.mid");
    // The previous archive's files went aside and are removed meanwhile:
    // once that has ended, nothing of either archive is left beside.
    ASSERT_TRUE(win::FinishFoldersAside(std::chrono::seconds(30)));
    EXPECT_EQ(besideWork(), before);
  }
}

TEST_F(Playlist, DuringAGsResetDropsAreRefusedButEntriesStillOpen) {
  Drop({Fixture("playlist/songs.lzh")});
  const std::vector<std::string> work = FilesBelow(Work());
  const std::function<void()> opens[] = {
      [&] { Click(Fmain->BNext); },
      [&] { Click(Fmain->BPrev); },
      [&] { Select(1); },
  };
  for (const auto& open : opens) {
    Menu("GSReset");
    ASSERT_EQ(Resetting, 1);
    const int selected = Selection();
    Drop({Fixture("playlist/texts.zip")});
    EXPECT_EQ(Caption(), "終了後再度操作して下さい");
    EXPECT_EQ(Items(), kSongs);
    EXPECT_EQ(Selection(), selected);
    EXPECT_EQ(FilesBelow(Work()), work);
    EXPECT_EQ(Fmain->mp->FileName(), AppDir + "GSReset.mid");

    open();
    EXPECT_NE(Fmain->mp->FileName(), AppDir + "GSReset.mid");
    // The new file ended the reset file's playback; its notice ends the reset.
    ASSERT_TRUE(PumpUntil([] { return Resetting == 0; }));
    EXPECT_EQ(Caption(), "リセット完了");
  }
  Drop({Fixture("playlist/texts.zip")});  // accepted again
  EXPECT_EQ(Caption(), "texts.zip");
  EXPECT_EQ(Items().size(), 4u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Playlist, AfterAFileFailsToOpenTheNextDropWorksAsOnAFreshStart) {
  Drop({Fixture("playlist/songs.lzh")});
  const std::string bad = Write("bad.mid", "not a standard MIDI file");
  Drop({bad});
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ﾌｧｲﾙ " + bad + " は壊れているか、正しい形式ではありません.");
  EXPECT_EQ(Caption(), "bad.mid");
  EXPECT_EQ(Items(), kSongs);
  server_.ClearMessageBoxes();

  // The player holds a name whose Open failed, and no open file: the next
  // drop has nothing to stop and unpacks as at start-up.
  Drop({Fixture("playlist/texts.zip")});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Caption(), "texts.zip");
  EXPECT_EQ(Items().size(), 4u);
  EXPECT_NE(Items(), kSongs);
  EXPECT_FALSE(fs::exists(Work() + "/a.mid"));

  // So does a drop after a failed drop of a file.
  Drop({bad});
  server_.ClearMessageBoxes();
  Drop({Fixture("playlist/songs.lzh")});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Items(), kSongs);
  EXPECT_TRUE(Fmain->mp->Playing());
}

TEST_F(Playlist, AnEntryWhoseFileHasGoneShowsTheErrorAndOthersStillOpen) {
  Drop({Fixture("playlist/songs.lzh")});
  fs::remove(Work() + "/a.mid");
  fs::remove(Work() + "/readme.txt");
  Select(1);
  Select(3);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"ﾌｧｲﾙ " + Work() + "/a.mid が見つかりません.",
                                               "ﾌｧｲﾙ " + Work() + "/readme.txt は開けません."}));
  EXPECT_FALSE(ViewerShown());
  EXPECT_EQ(Items(), kSongs);
  Select(0);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(Playlist, ALibraryWithoutItsEntriesCannotUnpackAndLeavesAllEmpty) {
  // A library of the right name that has none of the archiver entries.
  fs::copy_file(ORVELLA_EMPTY_LIBRARY, tmp_ + "/UNLHA32.DLL");
  win::SetLibrarySearchFolders({tmp_});
  const int components = Fmain->ComponentCount();
  Drop({Fixture("playlist/songs.zip")});
  EXPECT_EQ(Fmain->ComponentCount(), components);  // freed after use
  std::ofstream(Work() + "/stale.mid") << "x";

  Drop({Fixture("playlist/songs.lzh")});
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind(tmp_ + "/UNLHA32.DLL に Unlha のエントリが見つかりません。", 0), 0u)
      << Boxes()[0];
  EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(FilesBelow(Work()).empty());
  // The component that raised stays with its owner, the main window.
  EXPECT_EQ(Fmain->ComponentCount(), components + 1);

  Drop({Fixture("playlist/songs.tgz")});  // the program goes on working
  EXPECT_EQ(Items(), kSongs);
  EXPECT_EQ(Boxes().size(), 1u);
}

// A damaged or unreadable archive: whatever came out is listed, and the
// user is told why with the library's own line, in a warning shown after
// the listing (so a piece that came out plays).
TEST_F(Playlist, ADamagedArchiveListsWhatCameOutAndSaysWhy) {
  const struct {
    std::string path;
    const char* line;  // a piece of the library's line
  } rows[] = {
      {Fixture("lzh/truncated-data.lzh"), "damaged "},
      {Fixture("lzh/truncated-header.lzh"), "damaged archive"},
      {Fixture("zip/truncated.zip"), "cannot read "},
      {Fixture("tar/truncated.tgz"), "gzip"},
      {Fixture("rar/rar_invalid1.rar"), "damaged test: "},
      {Fixture("zip/notzip.zip"), "cannot read "},
      {Write("garbage.lzh", "no archive at all"), "garbage.lzh は LZH 書庫ではありません"},
      {Write("empty.lzh", ""), "empty.lzh は LZH 書庫ではありません"},
  };
  for (const auto& row : rows) {
    const std::string name = win::ExtractFileName(row.path);
    SCOPED_TRACE(name);
    Drop({Fixture("playlist/songs.lzh")});
    server_.ClearMessageBoxes();
    Drop({row.path});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind("書庫 " + name + " を完全には解凍できませんでした。\n", 0), 0u) << Boxes()[0];
    EXPECT_NE(Boxes()[0].find(row.line), std::string::npos) << Boxes()[0];
    EXPECT_EQ(Boxes()[0].find("extracted "), std::string::npos) << Boxes()[0];
    EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella warning");
    EXPECT_EQ(Caption(), name);
    // Whatever the library wrote is listed, and only that.
    std::vector<std::string> listable;
    for (const std::string& file : FilesBelow(Work())) {
      std::string ext = fs::path(file).extension().string();
      for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const char* kind : {".MID", ".RCP", ".TXT", ".DOC", ".HED", ".LZH"}) {
        if (ext == kind) listable.push_back(file);
      }
    }
    std::vector<std::string> listed = Items();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, listable);
  }
  // The member that came out whole is listed and plays.
  Drop({Fixture("lzh/truncated-data.lzh")});
  ASSERT_FALSE(Items().empty());
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Fmain->mp->FileName(), Work() + "/" + Items()[0]);
}

// Members that reach outside the work folder change nothing there; the safe
// members come out and are listed.
TEST_F(Playlist, AHostileArchiveChangesNothingOutsideTheWorkFolder) {
  struct Row {
    const char* fixture;
    std::vector<std::string> listed;  // sorted
  };
  const Row rows[] = {
      {"lzh/hostile-dotdot.lzh", {"ok/good.txt"}},
      {"lzh/hostile-backslash.lzh", {"ok/good.txt"}},
      {"lzh/hostile-absolute.lzh", {"ok/good.txt"}},
      // The link out is not made, so "out" is a folder of the work folder.
      {"lzh/hostile-symlink.lzh", {"ok/good.txt", "out/evil.txt"}},
      {"zip/evil-dotdot.zip", {"after.txt", "ok.txt"}},
      {"zip/evil-backslash.zip", {"after.txt", "ok.txt"}},
      {"zip/evil-absolute.zip", {"after.txt", "ok.txt"}},
      {"zip/evil-symlink.zip", {"after.txt", "link/evil.txt", "ok.txt"}},
      {"tar/evil-dotdot.tgz", {"after.txt", "ok.txt"}},
      {"tar/evil-symlink.tar", {"after.txt", "link/evil.txt", "ok.txt"}},
      {"tar/evil-hardlink.tar", {"after.txt", "ok.txt"}},
      {"tar/evil-absolute.tar", {"after.txt", "ok.txt"}},
  };
  const std::string victim = AppDir + "victim";
  std::error_code ignored;
  fs::remove_all(victim, ignored);
  fs::create_directories(victim);
  std::ofstream(victim + "/file.txt") << "keep";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixture);
    server_.ClearMessageBoxes();
    Drop({Fixture(row.fixture)});
    // The refusal is reported.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("のため、展開しませんでした"), std::string::npos) << Boxes()[0];
    std::vector<std::string> listed = Items();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, row.listed);
    EXPECT_EQ(FilesBelow(victim), std::vector<std::string>{"file.txt"});
    std::ifstream keep(victim + "/file.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keep), {}), "keep");
    EXPECT_FALSE(fs::exists("/tmp/orvella-lzh-absolute/evil.txt"));
    EXPECT_FALSE(fs::exists("/tmp/orvella-lzh-absolute/evil2.txt"));
    EXPECT_FALSE(fs::exists("/tmp/orvella-victim-absolute.txt"));
    EXPECT_FALSE(fs::exists(AppDir + "evil.txt"));
    // No listed file lies behind a link.
    for (const std::string& item : listed) {
      for (fs::path p = fs::path(Work()) / item; p != fs::path(Work()); p = p.parent_path()) {
        EXPECT_FALSE(fs::is_symlink(p)) << p;
      }
    }
  }
  fs::remove_all(victim, ignored);
}

// Quotes are legal in Linux names: a dropped path holding them is unpacked as
// that one archive, and a decoy named by a piece of the path stays unused.
TEST_F(Playlist, ADroppedPathHoldingQuotesUnpacksOnlyThatArchive) {
  const std::string victim = tmp_ + "/victim";
  Write("victim/file.txt", "keep");
  std::ifstream songs(Fixture("playlist/songs.lzh"), std::ios::binary);
  const std::string archive(std::istreambuf_iterator<char>(songs), {});
  Write("x", archive);
  const std::string dropped = Write("x\" \"" + victim + "/\" \"*\" \"/y.lzh", archive);
  Drop({dropped});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Caption(), "y.lzh");
  EXPECT_EQ(Items(), kSongs);
  EXPECT_EQ(FilesBelow(victim), std::vector<std::string>{"file.txt"});
  EXPECT_EQ(FilesBelow(Work()), (std::vector<std::string>{"a.mid", "b.rcp", "readme.txt", "sub/c.mid"}));
}

// The work folder must be a real folder of the user's: a link in its place
// (to the user's documents, say) or a file is refused with an error, and
// nothing behind it is emptied or written.
TEST_F(Playlist, AWorkFolderThatIsNoRealFolderIsRefusedAndNothingBehindItIsTouched) {
  Write("victim/file.txt", "keep");
  Write("victim/sub/song.mid", "keep");
  const std::string victim = tmp_ + "/victim";
  struct Restore {  // a real work folder again, however the test ends
    ~Restore() {
      std::error_code ignored;
      fs::remove(WorkDir, ignored);
      fs::create_directory(WorkDir, ignored);
    }
  } restore;
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "file");
    server_.ClearMessageBoxes();
    fs::remove_all(WorkDir);
    if (link) {
      fs::create_directory_symlink(victim, WorkDir);
    } else {
      std::ofstream(WorkDir) << "not a folder";
    }
    Drop({Fixture("playlist/songs.lzh")});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              "作業フォルダ " + WorkDir + " は自分のフォルダではない（リンクかファイル）ため使えません.");
    EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(FilesBelow(victim), (std::vector<std::string>{"file.txt", "sub/song.mid"}));
    EXPECT_EQ(link, fs::is_symlink(WorkDir));
  }
}

// A work folder removed while the program runs is made again by the next
// archive drop; one that cannot be made is reported and nothing is unpacked.
TEST_F(Playlist, AMissingWorkFolderIsMadeAgainOrReported) {
  fs::remove_all(WorkDir);
  Drop({Fixture("playlist/songs.lzh")});
  EXPECT_TRUE(Boxes().empty()) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(Items(), kSongs);

  const std::string kept = WorkDir;
  Write("file", "a file where a folder would be needed");
  WorkDir = tmp_ + "/file/TEST";
  Drop({Fixture("playlist/songs.lzh")});
  const std::string refused = WorkDir;
  WorkDir = kept;
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "作業フォルダ " + refused + " を作成できません.");
  EXPECT_TRUE(Items().empty());
}

// Large drops finish, list everything and leave a working window: a drop of
// 2,000 files and a folder of 20,000 (bench/findfiles measures the search of
// a folder tree of 70,000 files against find(1)).
TEST_F(Playlist, LargeDropsFinishAndTheWindowStaysUsable) {
  constexpr int kDropped = 2000;
  constexpr int kInFolder = 20000;
  std::vector<std::string> many;
  for (int i = 0; i < kDropped; ++i) many.push_back(tmp_ + "/dropped/" + std::to_string(i) + ".mid");
  fs::create_directories(tmp_ + "/dropped");
  for (const std::string& path : many) std::ofstream(path) << Piece(1);
  const std::string big = tmp_ + "/big";
  fs::create_directories(big);
  const std::string piece = Piece(1);
  for (int i = 0; i < kInFolder; ++i) {
    const std::string path = big + "/" + std::to_string(i) + ".mid";
    const int fd = ::creat(path.c_str(), 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    ::close(fd);
  }

  Drop(many);
  EXPECT_EQ(Caption(), "0.mid");
  EXPECT_EQ(Fmain->mp->FileName(), many[0]);

  EXPECT_EQ(Items().size(), static_cast<std::size_t>(kDropped));
  Drop({big});
  ASSERT_EQ(Items().size(), static_cast<std::size_t>(kInFolder));
  EXPECT_EQ(Fmain->LBfiles->Items()->Count(), kInFolder);

  // Usable: the last entry can be selected and "次" stays there; the
  // buttons, the menu and a further drop answer.
  Select(kInFolder - 1);
  Click(Fmain->BNext);
  EXPECT_EQ(Selection(), kInFolder - 1);
  EXPECT_EQ(Fmain->mp->FileName(), Items().back());
  Menu("常に一番上に表示");
  EXPECT_FALSE(server_.TopMost(Fmain->Handle()));
  server_.ProcessMessages();  // the drop target follows the new window
  Drop({Fixture("playlist/songs.zip")});
  EXPECT_EQ(Items(), kSongs);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace playlist
