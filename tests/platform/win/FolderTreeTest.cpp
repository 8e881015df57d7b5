// Emptying a folder tree that may be stopped, and within a time limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/FolderTree.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;

using testing_support::Tree;

TEST(EmptyFolderTree, StopsBeforeTheEntryWhereItIsToldTo) {
  TempFolder t;
  for (int i = 0; i < 10; ++i) t.File("W/" + std::to_string(i) + ".bin");
  int asked = 0;
  win::EmptyFolderTree(t / "W", [&asked] { return ++asked <= 4; });
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(Tree(t / "W").size(), 6u);
}

// What cannot go stays (a read-only folder's contents, and the folders above
// it); a file another program holds open goes; nothing outside is touched.
TEST(EmptyFolderTree, WithinALimitEmptiesWhatCanGoAndNothingOutside) {
  TempFolder t;
  t.File("W/a.mid");
  t.File("W/deep/er/b.txt");
  t.File("W/locked/kept.txt");
  t.File("outside/keep.txt");
  t.Link("W/out", t / "outside");
  t.Link("W/deep/file-out", t / "outside/keep.txt");
  std::FILE* held = std::fopen((t / "W/deep/held.bin").c_str(), "w");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(::chmod((t / "W/locked").c_str(), 0555), 0);
  const bool done = win::EmptyFolderTreeWithin(t / "W", std::chrono::seconds(30));
  std::fclose(held);
  ::chmod((t / "W/locked").c_str(), 0755);
  EXPECT_TRUE(done);
  if (::geteuid() == 0) {
    EXPECT_TRUE(Tree(t / "W").empty());  // root writes a read-only folder too
  } else {
    EXPECT_EQ(Tree(t / "W"), (std::vector<std::string>{"locked", "locked/kept.txt"}));
  }
  EXPECT_EQ(Tree(t / "outside"), std::vector<std::string>{"keep.txt"});
}

}  // namespace
