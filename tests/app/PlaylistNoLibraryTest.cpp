// The play list of a program whose folder holds no archiver library: this
// executable lives in a folder of its own, so an archive drop finds none.
#include "tests/app/PlaylistFixture.h"

namespace playlist {
namespace {

using PlaylistNoLibrary = PlaylistFixture;

TEST_F(PlaylistNoLibrary, AnArchiveWhoseLibraryCannotBeLoadedLeavesListAndWorkFolderEmpty) {
  struct Row {
    const char* fixture;
    const char* message;
  };
  const Row rows[] = {
      {"playlist/songs.lzh", "Lha 形式書庫を扱うには UNLHA32.DLL が 必要です。"},
      {"playlist/songs.zip", nullptr},
      {"playlist/songs.tgz", nullptr},
      {"playlist/songs.rar", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixture);
    // A list and a work folder from before.
    Write("music/x.mid", Piece(1));
    Drop({tmp_ + "/music"});
    ASSERT_EQ(Items().size(), 1u);
    std::ofstream(Work() + "/stale.mid") << "x";
    server_.ClearMessageBoxes();

    Drop({Fixture(row.fixture)});
    ASSERT_EQ(Boxes().size(), 1u);
    if (row.message != nullptr) {
      EXPECT_EQ(Boxes()[0].rfind(row.message, 0), 0u) << Boxes()[0];
    }
    EXPECT_EQ(server_.MessageBoxes()[0].caption, "orvella");
    EXPECT_EQ(Caption(), win::ExtractFileName(row.fixture));
    EXPECT_TRUE(Items().empty());
    EXPECT_TRUE(FilesBelow(Work()).empty());
  }
  // The program goes on working: a folder drop and "次".
  Drop({tmp_ + "/music"});
  Click(Fmain->BNext);
  EXPECT_TRUE(Fmain->mp->Playing());
  EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace playlist
