// LMZIP32.DLL over libarchive, which both packs and unpacks ZIP archives,
// called through its C entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

// ZipJunkLine flattens paths: zip/sjis.zip stores 曲/ソング.mid, as the Walk test lists it, yet the
// second row expects ソング.mid at the top with no folder entry.
TEST(Unpack, EveryFixtureGivesExactlyItsFiles) {
  ExpectUnpacks({
      {"lmzip", Lmzip32, ZipLine, "zip/plain.zip", kPlainTree},
      {"lmzip without folders",
       Lmzip32,
       ZipJunkLine,
       "zip/sjis.zip",
       {{"ソング.mid", "MThd sjis"}, {"ascii.txt", "plain"}}},
  });
}

TEST(Walk, ListsEveryMember) {
  ExpectWalks({{"zip through LMZIP32", Lmzip32, "zip/sjis.zip", nullptr, {"曲/ソング.mid", "ascii.txt"}}});
}

TEST(Probe, HandleZeroExactlyForOtherFormats) {
  ExpectProbes({{Lmzip32, "zip/plain.zip", true}, {Lmzip32, "tar/plain.tar", false}});
}

// The -j switch drops folders, so files found at different depths under src/sub land side by side
// and Walk must return bare names.
TEST(Pack, LmzipRewritesFromListedFiles) {
  TempDir dir;
  // The source tree comes from Unzip32, so an unpacking fault in Lmzip32 can't spoil the input of
  // the packing step.
  ASSERT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "src")), ARCHIVER_OK);
  std::string archive = dir / "lm.zip";
  std::string output;
  ASSERT_EQ(Lmzip32().Run("-ru -j  \"" + archive + "\" \"" + (dir / "src/sub") + "\" ", &output, 8192, "Zip"),
            ARCHIVER_OK)
      << output;
  EXPECT_EQ(Lmzip32().Walk(archive), (std::vector<std::string>{"b.mid", "long.mid"}));
  // Unpacking through the same library gives the files back.
  ASSERT_EQ(Lmzip32().Run(ZipLine(archive, dir / "out")), ARCHIVER_OK);
  // Comparing contents as well as names catches an archive whose listing is right but whose data
  // is damaged.
  EXPECT_EQ(Notation(Snapshot(dir / "out")), (Tree{{"b.mid", kB}, {"long.mid", kLong}}));
}

}  // namespace
}  // namespace archiver_test
