// What an unpack added to a folder, and taking exactly that out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UnpackedFiles.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

using testing_support::Tree;

TEST(UnpackedFiles, RemovesOnlyWhatCameAfterAndFollowsNoLink) {
  TempFolder t;
  t.File("W/old.mid");
  t.File("W/sub/old.txt");
  t.File("W/same.mid", "before");
  t.File("outside/keep.txt");
  const TUnpackedFiles unpacked(t / "W");
  // What an unpack writes: new files beside and inside old folders, a new
  // tree, a member that replaces a file of its name, links out.
  t.File("W/new.mid");
  t.File("W/sub/new.bmp");
  t.File("W/tree/deep/x.bin");
  // (written under another name and renamed into place, as the libraries do)
  ASSERT_EQ(::rename(t.File("W/.part", "after").c_str(), (t / "W/same.mid").c_str()), 0);
  t.Link("W/out", t / "outside");
  t.Link("W/sub/file-out", t / "outside/keep.txt");

  EXPECT_FALSE(unpacked.IsNew("old.mid"));
  EXPECT_FALSE(unpacked.IsNew("sub/old.txt"));
  EXPECT_TRUE(unpacked.IsNew("new.mid"));
  EXPECT_TRUE(unpacked.IsNew("same.mid"));  // another file under the old name
  EXPECT_TRUE(unpacked.IsNew("tree/deep/x.bin"));

  unpacked.RemoveAdded();
  EXPECT_EQ(Tree(t / "W"), (std::vector<std::string>{"old.mid", "same.mid", "sub", "sub/old.txt"}));
  EXPECT_EQ(Tree(t / "outside"), std::vector<std::string>{"keep.txt"});
}

TEST(UnpackedFiles, AMissingFolderRecordsNothingAndRemovesNothing) {
  TempFolder t;
  const TUnpackedFiles unpacked(t / "missing");
  EXPECT_TRUE(unpacked.IsNew("a.mid"));
  unpacked.RemoveAdded();
  EXPECT_FALSE(fs::exists(t / "missing"));
}

}  // namespace
