// Emptying a folder by moving its entries aside and removing them later.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/FolderAside.h"
#include "platform/win/FolderTree.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;

using testing_support::Tree;

std::vector<std::string> Beside(const TempFolder& t) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(t.Path())) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A previous archive's files with everything that may not go: the folder
// looks afterwards exactly as EmptyFolderTree leaves the same tree, nothing
// outside is touched, and the folder aside is gone once the removal ends.
TEST(EmptyFolderTreeAside, LeavesWhatEmptyFolderTreeLeavesAndThenRemovesTheRest) {
  TempFolder t;
  for (const std::string w : {"A", "B"}) {
    t.File(w + "/song.mid");
    t.File(w + "/album/deep/er/song.mid");
    t.Folder(w + "/empty");
    t.File(w + "/kept.txt");
    t.File(w + "/holds/a.mid");
    t.File(w + "/holds/sub/kept.mid");
    t.File(w + "/locked/inside.txt");
    t.Link(w + "/out", t / "outside");
    t.Link(w + "/album/file-out", t / "outside/keep.txt");
    ::chmod((t / (w + "/kept.txt")).c_str(), 0444);
    ::chmod((t / (w + "/holds/sub/kept.mid")).c_str(), 0444);
    ::chmod((t / (w + "/locked")).c_str(), 0555);
  }
  t.File("outside/keep.txt");
  win::EmptyFolderTree(t / "A");
  win::EmptyFolderTreeAside(t / "B", t / "B.drop-");
  const std::vector<std::string> left = Tree(t / "A");
  EXPECT_FALSE(left.empty());  // the read-only file at least stays
  EXPECT_EQ(Tree(t / "B"), left);
  ASSERT_TRUE(win::FinishFoldersAside(std::chrono::seconds(30)));
  EXPECT_EQ(Beside(t), (std::vector<std::string>{"A", "B", "outside"}));
  EXPECT_EQ(Tree(t / "outside"), std::vector<std::string>{"keep.txt"});
}

// The threads that remove the folders aside are gone, not merely done with
// their work, once FinishFoldersAside says all are done: a process that ends
// then has no thread of them still ending.
TEST(EmptyFolderTreeAside, NoRemovalThreadOutlivesTheFinish) {
  const auto threads = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  ASSERT_TRUE(win::FinishFoldersAside(std::chrono::seconds(30)));
  const std::size_t before = threads();
  TempFolder t;
  for (int round = 0; round < 20; ++round) {
    t.File("W/album/song.mid");
    win::EmptyFolderTreeAside(t / "W", t / "W.drop-");
  }
  ASSERT_TRUE(win::FinishFoldersAside(std::chrono::seconds(30)));
  EXPECT_EQ(threads(), before);
  EXPECT_EQ(Beside(t), std::vector<std::string>{"W"});
}

// Nothing to empty: a missing folder, a link in the folder's place (its
// target is not followed), a folder that is already empty. No folder aside
// is made.
TEST(EmptyFolderTreeAside, TouchesNothingWithoutAFolderToEmpty) {
  TempFolder t;
  t.File("target/keep.mid");
  t.Link("W", t / "target");
  t.Folder("E");
  win::EmptyFolderTreeAside(t / "missing", t / "missing.drop-");
  win::EmptyFolderTreeAside(t / "W", t / "W.drop-");
  win::EmptyFolderTreeAside(t / "W/", t / "W.drop-");
  win::EmptyFolderTreeAside(t / "E", t / "E.drop-");
  ASSERT_TRUE(win::FinishFoldersAside(std::chrono::seconds(30)));
  EXPECT_EQ(Beside(t), (std::vector<std::string>{"E", "W", "target"}));
  EXPECT_EQ(Tree(t / "target"), std::vector<std::string>{"keep.mid"});
}

}  // namespace
