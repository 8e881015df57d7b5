// UNZIP32.DLL over libarchive, called through its C entries with the
// command lines that the program's ZIP driver builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

TEST(Unpack, EveryFixtureGivesExactlyItsFiles) {
  // Without folders, sub/b.mid lands as b.mid and sub/deep/long.mid as long.mid. Names stored as
  // Shift-JIS and as UTF-8 have to come out as the same text on disk. In the Windows row ソ is the
  // bytes 0x83 0x5C, and 0x5C is also the backslash that separates folders there: names must be
  // decoded before they are split, or ソ.mid would break in two.
  ExpectUnpacks({
      {"zip", Unzip32, ZipLine, "zip/plain.zip", kPlainTree},
      {"zip without folders",
       Unzip32,
       ZipJunkLine,
       "zip/plain.zip",
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"b.mid", kB}, {"long.mid", kLong}}},
      {"zip folder entries",
       Unzip32,
       ZipLine,
       "zip/folders.zip",
       {{"empty", "<dir>"}, {"sub", "<dir>"}, {"sub/b.mid", kB}}},
      {"zip Shift-JIS names",
       Unzip32,
       ZipLine,
       "zip/sjis.zip",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd sjis"}, {"ascii.txt", "plain"}}},
      {"zip UTF-8 names",
       Unzip32,
       ZipLine,
       "zip/utf8.zip",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd utf8"}}},
      {"zip from Windows, Shift-JIS and backslashes",
       Unzip32,
       ZipLine,
       "zip/sjis-dos.zip",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd dos"}, {"ソ.mid", "so"}}},
      {"zip without members", Unzip32, ZipLine, "zip/empty.zip", {}},
  });
}

TEST(Unpack, KeepsTimestamps) {
  ExpectTimestampsKept({{Unzip32, ZipLine, "zip/plain.zip", "sub/deep/long.mid"}});
}

TEST(Unpack, NamedMembersAndResponseFiles) {
  TempDir dir;
  // A response file holds one quoted name per line, with CR LF line ends.
  WriteFile(dir / "list.txt", "\"song.mid\"\r\n\"sub/deep/long.mid\"\r\n");
  // The "@" inside the quotes marks a response file. Its names add to those given directly, so
  // three members are asked for: two from the list and readme.txt.
  std::string line = "-x  \"" + Fixture("zip/plain.zip") + "\" \"" + (dir / "TEST") + "/\" \"@" +
                     (dir / "list.txt") + "\" \"readme.txt\" ";
  EXPECT_EQ(Unzip32().Run(line), ARCHIVER_OK);
  // sub/b.mid was not named and must be absent, while the folders above long.mid are made although
  // nobody named them.
  EXPECT_EQ(Notation(Snapshot(dir / "TEST")), (Tree{{"song.mid", kSong},
                                                    {"readme.txt", kReadme},
                                                    {"sub", "<dir>"},
                                                    {"sub/deep", "<dir>"},
                                                    {"sub/deep/long.mid", kLong}}));
  std::string output;
  // A name that matches nothing is reported with a code of its own instead of passing as a
  // successful run that wrote no files.
  EXPECT_EQ(
      Unzip32().Run("-x  \"" + Fixture("zip/plain.zip") + "\" \"" + (dir / "T2") + "/\" \"nothere.mid\" ",
                    &output),
      ARCHIVER_ERROR_NO_MATCH)
      << output;
}

TEST(Unpack, OverwritesOnlyWhenAsked) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "TEST").c_str(), 0755), 0);
  // The default is the reverse of the RAR library's: here an existing file stays unless -o is
  // given, there it is replaced unless -u protects it.
  WriteFile(dir / "TEST/song.mid", "old");
  // The kept file does not count as a failure, so the code is still ARCHIVER_OK.
  EXPECT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "TEST")), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "TEST/song.mid"), "old") << "without -o an existing file stays";
  EXPECT_EQ(Unzip32().Run("-x -o  \"" + Fixture("zip/plain.zip") + "\" \"" + (dir / "TEST") + "/\" "),
            ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "TEST/song.mid"), kSong);
}

// Hostile archives: the contract over every library is
// tests/platform/archivers/contract.
TEST(Hostile, QuotesInTheArchivesPathNameOnlyThatArchive) {
  ExpectQuotedPathsNameOnlyThatArchive({{"zip", Unzip32, "-x  %A %D ", "zip/plain.zip"}});
}

TEST(Faults, DamagedAndMissingArchivesGiveCodes) {
  // UNZIP32 has one answer for whatever it cannot read as a ZIP: a sound tar archive gets the same
  // damaged code as a truncated ZIP. Only a file that does not exist is told apart.
  ExpectCodes({
      {"truncated zip", Unzip32, ZipLine, "zip/truncated.zip", ARCHIVER_ERROR_DAMAGED},
      {"zip without its directory", Unzip32, ZipLine, "zip/cut-directory.zip", ARCHIVER_ERROR_DAMAGED},
      {"not a zip", Unzip32, ZipLine, "zip/notzip.zip", ARCHIVER_ERROR_DAMAGED},
      {"tgz given to unzip", Unzip32, ZipLine, "tar/plain.tgz", ARCHIVER_ERROR_DAMAGED},
      {"missing zip", Unzip32, ZipLine, "zip/missing.zip", ARCHIVER_ERROR_NOT_FOUND},
  });
}

TEST(Faults, EncryptedMembersAreSkipped) {
  TempDir dir;
  std::string output;
  // The code reports the encrypted member even though the others were unpacked, so a result other
  // than ARCHIVER_OK does not mean that the folder is empty.
  EXPECT_EQ(Unzip32().Run(ZipLine(Fixture("zip/encrypted.zip"), dir / "TEST"), &output),
            ARCHIVER_ERROR_ENCRYPTED)
      << output;
  EXPECT_NE(output.find("skipped secret.mid: encrypted"), std::string::npos) << output;
  // The whole tree is compared, so an empty secret.mid left behind would fail as well.
  EXPECT_EQ(Snapshot(dir / "TEST"), (Tree{{"ok.txt", "fine"}, {"after.txt", "still extracted"}}));
}

TEST(Faults, UnwritableDestinationGivesWriteError) {
  TempDir dir;
  // A plain file in the middle of the path stops the folder from being made even when the tests
  // run as root, which permission bits would not do.
  WriteFile(dir / "file", "a file where a folder should be");
  std::string output;
  EXPECT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "file/TEST"), &output),
            ARCHIVER_ERROR_WRITE)
      << output;
}

TEST(Faults, FullDiskGivesWriteError) {
  // A file size limit makes writes fail as on a full disk.
  TempDir dir;
  std::string output;
  // The limit works only while long.mid is larger than 1000 bytes; a shorter fixture would be
  // written whole and the run would succeed.
  EXPECT_EQ(RunWithFileSizeLimit(Unzip32(), ZipLine(Fixture("zip/plain.zip"), dir / "Z"), &output, 1000),
            ARCHIVER_ERROR_WRITE)
      << output;
  EXPECT_EQ(access((dir / "Z/sub/deep/long.mid").c_str(), F_OK), -1) << "a half-written file is removed";
}

TEST(Faults, FullFileSystemGivesWriteErrorAndKeepsOnlyWholeFiles) {
  ExpectFullFileSystemKeepsOnlyWholeFiles({{"zip", Unzip32, ZipLine, "zip/big3.zip"}});
}

TEST(Faults, OutputBufferSizes) {
  TempDir dir;
  std::string output;
  // Keep 8192 last: the check after the loop reads the output of the final pass, and the smaller
  // buffers cannot hold the text it looks for.
  for (uint32_t size : {0u, 1u, 2u, 7u, 8192u}) {
    // Each size gets its own folder (S0, S1 and so on), since files from an earlier pass would be
    // kept and not extracted again. A buffer too small for the text shortens the text but does not
    // change the code.
    EXPECT_EQ(
        Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / ("S" + std::to_string(size))), &output, size),
        ARCHIVER_OK);
    // One place goes to the closing NUL: size 7 leaves at most 6 characters, size 1 none. Zero
    // needs its own case because size is unsigned, and 0 - 1 would wrap to 4294967295 and let any
    // length pass.
    EXPECT_LE(output.size(), size == 0 ? 0 : size - 1);
  }
  EXPECT_NE(output.find("extracted song.mid"), std::string::npos) << output;
}

TEST(Walk, ListsEveryMember) {
  ExpectWalks({
      {"zip", Unzip32, "zip/plain.zip", "*", {"song.mid", "readme.txt", "sub/b.mid", "sub/deep/long.mid"}},
      {"zip pattern", Unzip32, "zip/plain.zip", "*.MID", {"song.mid", "sub/b.mid", "sub/deep/long.mid"}},
      {"zip without members", Unzip32, "zip/empty.zip", "*", {}},
      {"zip folder pattern", Unzip32, "zip/plain.zip", "sub/*", {"sub/b.mid", "sub/deep/long.mid"}},
  });
}

TEST(Walk, MemberRecordSaysWhatTheMemberIs) {
  const Library& zip = Unzip32();
  HARC h = zip.Open(Fixture("zip/folders.zip"));
  ASSERT_NE(h, 0u);
  ARCHIVER_MEMBER_INFO info;
  ASSERT_EQ(zip.First(h, "empty", &info), 0);
  // The folder's name comes without a trailing slash; the attribute bit below is what marks it as
  // a folder.
  EXPECT_STREQ(info.fileName, "empty");
  EXPECT_EQ(info.attributes & ARCHIVER_ATTR_DIRECTORY, ARCHIVER_ATTR_DIRECTORY);
  // Next goes on with the pattern given to First, and "empty" matches a single member.
  EXPECT_EQ(zip.Next(h, &info), ARCHIVER_FIND_END);
  // First starts a new search on the same handle. The member is stored as sub/b.mid, so a bare
  // name finds it inside its folder.
  ASSERT_EQ(zip.First(h, "b.mid", &info), 0);
  EXPECT_EQ(info.originalSize, kB.size());
  EXPECT_EQ(info.attributes, 0u);
  EXPECT_EQ(info.mtime, 1704164646);
  EXPECT_STREQ(info.method, "store");
  EXPECT_EQ(zip.Close(h), ARCHIVER_OK);
  // The old handle value is used again on purpose: the library has to know that it was closed.
  EXPECT_EQ(zip.First(h, "*", &info), ARCHIVER_ERROR_HANDLE) << "a closed handle is refused";
  EXPECT_EQ(zip.Close(0), ARCHIVER_ERROR_HANDLE);
}

TEST(Probe, HandleZeroExactlyForOtherFormats) {
  // The contents decide, not the extension: notzip.zip gets no handle in spite of its name.
  ExpectProbes({
      {Unzip32, "zip/plain.zip", true},
      {Unzip32, "zip/utf8.zip", true},
      {Unzip32, "tar/plain.tgz", false},
      {Unzip32, "cab/plain.cab", false},
      {Unzip32, "zip/notzip.zip", false},
      {Unzip32, "zip/missing.zip", false},
  });
}

TEST(Pack, UnsupportedCommandsSaySo) {
  // A command that is unknown and one that lacks its archive share the same code.
  ExpectCommandCodes({
      {"unknown unzip command", Unzip32, "-q  \"" + Fixture("zip/plain.zip") + "\" ", ARCHIVER_ERROR_COMMAND},
      {"unzip without archive", Unzip32, "-x ", ARCHIVER_ERROR_COMMAND},
      {"null command line", Unzip32, "", ARCHIVER_ERROR_COMMAND},
  });
}

}  // namespace
}  // namespace archiver_test
