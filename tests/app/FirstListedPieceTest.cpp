// The piece an archive's listing puts first, told from its members before
// it is unpacked, and its drop: played ahead of the rest of an LZH archive,
// it is the list's entry 0 exactly as a drop that plays after the listing
// leaves it.
#include "app/FirstListedPiece.h"
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

using app::ArchiveMember;
using app::FirstListedMidiMember;

ArchiveMember File(const std::string& path) { return {path, false, false}; }
ArchiveMember Folder(const std::string& path) { return {path, true, false}; }
ArchiveMember Link(const std::string& path) { return {path, false, true}; }

TEST(FirstListedPiece, TheListingsRulesDecideAndAnythingUncertainGivesNone) {
  struct Row {
    const char* what;
    std::vector<ArchiveMember> members;
    std::string first;
  };
  const Row rows[] = {
      {"names in listing order, case aside", {File("b.mid"), File("a.MID"), File("C.mid")}, "a.MID"},
      {"the masks' order first", {File("a.kar"), File("z.midi"), File("y.mid")}, "y.mid"},
      {"the .MIDI files before karaoke files", {File("a.kar"), File("z.midi")}, "z.midi"},
      {"subfolders' files before a folder's own", {File("x.mid"), File("sub/y.mid")}, "sub/y.mid"},
      {"subfolders in listing order", {File("b/a.mid"), File("A/b.mid"), File("a/c.mid")}, "A/b.mid"},
      {"depth first", {File("a/z/x.mid"), File("a/y.mid"), File("b/a/a.mid")}, "a/z/x.mid"},
      {"folder entries of their own",
       {Folder("album"), Folder("album/cd1"), File("album/cd1/s.mid")},
       "album/cd1/s.mid"},
      {"hidden folders and files passed over",
       {File(".cache/a.mid"), File(".b.mid"), File("c.mid")},
       "c.mid"},
      {"no MIDI file", {File("a.rcp"), File("readme.txt"), File("x.lzh")}, ""},
      {"nothing", {}, ""},
      {"the same path twice", {File("a.mid"), File("b.mid"), File("a.mid")}, ""},
      {"a file and a folder of one name", {File("a"), File("a/b.mid")}, ""},
      {"a folder and a file of one name", {File("a/b.mid"), File("a")}, ""},
      {"a link", {File("a.mid"), Link("b.mid")}, ""},
      {"a step out", {File("../a.mid"), File("b.mid")}, ""},
      {"an absolute path", {File("/a.mid")}, ""},
      {"an empty step", {File("a//b.mid")}, ""},
      {"a dot step", {File("./a.mid")}, ""},
      {"a backslash", {File("a\\b.mid")}, ""},
      {"a pattern character", {File("a*.mid")}, ""},
      {"a question mark", {File("a?.mid")}, ""},
      {"a quote", {File("a\".mid")}, ""},
      {"a control character", {File("a\n.mid")}, ""},
      {"an empty name", {File("")}, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FirstListedMidiMember(row.members, app::kMidiMasks), row.first) << row.what;
  }
}

using FirstListedDrop = PlaylistFixture;

// The real walk of each LZH fixture (Shift-JIS names among them) tells the
// entry its drop lists first; the drop opens that piece once, whether it
// played ahead of the listing or after it.
TEST_F(FirstListedDrop, TheWalkTellsEntryZeroAndTheDropOpensItOnce) {
  const char* const fixtures[] = {"playlist/songs.lzh", "playlist/kinds.lzh", "playlist/nested.lzh",
                                  "lzh/songs.lzh", "playlist/rcponly.lzh"};
  for (const char* fixture : fixtures) {
    SCOPED_TRACE(fixture);
    TArchiveFile archive(nullptr);
    archive.SetFileName(Fixture(fixture));
    const std::string predicted = FirstListedMidiMember(app::ArchiveMembers(archive, 0), app::kMidiMasks);
    const unsigned before = Fmain->mp->State().piece;
    Drop({Fixture(fixture)});
    ASSERT_FALSE(Items().empty());
    const bool midiFirst = Items()[0].ends_with(".mid");
    if (!midiFirst) {
      EXPECT_EQ(predicted, "");
      continue;
    }
    EXPECT_EQ(predicted, Items()[0]);
    EXPECT_EQ(Selection(), 0);
    EXPECT_EQ(Fmain->mp->FileName(), Work() + "/" + Items()[0]);
    EXPECT_TRUE(Fmain->mp->Playing());
    EXPECT_EQ(Fmain->mp->State().piece, before + 1);
    // The list's own piece: "次" goes on from it to entry 1 (a piece).
    if (Items().size() > 1 && Items()[1].ends_with(".mid")) {
      Click(Fmain->BNext);
      EXPECT_EQ(Selection(), 1);
      EXPECT_EQ(Fmain->mp->FileName(), Work() + "/" + Items()[1]);
    }
  }
}

}  // namespace
}  // namespace playlist
