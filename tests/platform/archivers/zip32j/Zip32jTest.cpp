// ZIP32J.DLL over libarchive, the library that packs ZIP archives, called
// through its C entries; what it packs is read back through UNZIP32.DLL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

TEST(Walk, ListsEveryMember) {
  ExpectWalks({{"zip through ZIP32J", Zip32j, "zip/folders.zip", "", {"empty", "sub", "sub/b.mid"}}});
}

TEST(Probe, HandleZeroExactlyForOtherFormats) {
  ExpectProbes({{Zip32j, "zip/plain.zip", true}, {Zip32j, "rar/rar.rar", false}});
}

TEST(Pack, ZipWrittenAndReadBack) {
  TempDir dir;
  ASSERT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "src")), ARCHIVER_OK);
  std::string archive = dir / "new.zip";
  WriteFile(archive, ReadFile(Fixture("zip/empty.zip")));  // packing starts from a ZIP without members
  std::string output;
  ASSERT_EQ(Zip32j().Run(" -D  \"" + archive + "\" \"" + (dir / "src") + "/\" \"song.mid\" \"sub/*.mid\" ",
                         &output),
            ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive), (std::vector<std::string>{"song.mid", "sub/b.mid"}));
  // Adding again replaces a member and keeps the others.
  WriteFile(dir / "src/song.mid", "changed");
  ASSERT_EQ(
      Zip32j().Run(" -r  \"" + archive + "\" \"" + (dir / "src") + "/\" \"song.mid\" \"sub/deep\" ", &output),
      ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive),
            (std::vector<std::string>{"sub/b.mid", "song.mid", "sub/deep", "sub/deep/long.mid"}));
  ASSERT_EQ(Zip32j().Run("-d  \"" + archive + "\" \"sub/b.mid\" \"sub/deep\" ", &output), ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive), (std::vector<std::string>{"song.mid", "sub/deep/long.mid"}));
  ASSERT_EQ(Unzip32().Run(ZipLine(archive, dir / "out")), ARCHIVER_OK);
  EXPECT_EQ(
      Notation(Snapshot(dir / "out")),
      (Tree{{"song.mid", "changed"}, {"sub", "<dir>"}, {"sub/deep", "<dir>"}, {"sub/deep/long.mid", kLong}}));
  // A name that exists is taken literally, even when it looks like a pattern.
  WriteFile(dir / "src/odd[1].mid", "odd");
  WriteFile(dir / "src/odd1.mid", "not this one");
  ASSERT_EQ(Zip32j().Run(" -D  \"" + archive + "\" \"" + (dir / "src") + "/\" \"odd[1].mid\" ", &output),
            ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive),
            (std::vector<std::string>{"song.mid", "sub/deep/long.mid", "odd[1].mid"}));
  EXPECT_EQ(Zip32j().Run("-d  \"" + archive + "\" \"nothing.mid\" "), ARCHIVER_ERROR_NO_MATCH);
  EXPECT_EQ(Zip32j().Run(" -D  \"" + (dir / "other.zip") + "\" \"" + (dir / "src") + "/\" \"gone.mid\" "),
            ARCHIVER_ERROR_NO_MATCH);
  EXPECT_EQ(access((dir / "other.zip").c_str(), F_OK), -1);
}

TEST(Pack, UnsupportedCommandsSaySo) {
  TempDir dir;
  ExpectCommandCodes({{"zip sfx", Zip32j, "-A " + (dir / "X.EXE"), ARCHIVER_ERROR_NOT_SUPPORTED}});
}

}  // namespace
}  // namespace archiver_test
