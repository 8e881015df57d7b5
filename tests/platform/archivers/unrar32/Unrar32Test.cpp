// UNRAR32.DLL over libarchive (RAR 4 and RAR 5, self-extracting ones too),
// called through its C entries with the command lines that the program's
// RAR driver builds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

// The rows put RAR 4 and RAR 5 through the same line builder, so the library has to tell the
// generations apart from the file itself. In expected trees "<dir>" is a folder and "-> name" a
// link with its target. In the CP932 row, 表 and ソ both end in the byte 0x5C, which is also the
// backslash: splitting a name at separators before decoding it would tear these names apart.
TEST(Unpack, EveryFixtureGivesExactlyItsFiles) {
  ExpectUnpacks({
      {"rar 4",
       Unrar32,
       RarLine,
       "rar/rar.rar",
       {{"test.txt", "test text document\r\n"},
        {"testlink", "-> test.txt"},
        {"testdir", "<dir>"},
        {"testdir/test.txt", "test text document\r\n"},
        {"testemptydir", "<dir>"}}},
      {"rar 4 compressed",
       Unrar32,
       RarLine,
       "rar/rar_compress_normal.rar",
       {{"LibarchiveAddingTest.html", "5e05a663:20111"},
        {"testdir", "<dir>"},
        {"testdir/LibarchiveAddingTest.html", "5e05a663:20111"},
        {"testdir/test.txt", "test text document\r\n"},
        {"testemptydir", "<dir>"},
        {"testlink", "-> LibarchiveAddingTest.html"}}},
      {"rar 4 without folders",
       Unrar32,
       RarJunkLine,
       "rar/rar_windows.rar",
       {{"test.txt", "test text file\r\n"}, {"testshortcut.lnk", "5b5cd737:441"}}},
      {"rar 4 self-extracting",
       Unrar32,
       RarLine,
       "rar/rar_sfx.exe",
       {{"test.txt", "test text file\r\n"},
        {"testdir", "<dir>"},
        {"testdir/test.txt", "test text file\r\n"},
        {"testemptydir", "<dir>"},
        {"testshortcut.lnk", "5b5cd737:441"}}},
      {"rar 4 unicode names",
       Unrar32,
       RarLine,
       "rar/rar_unicode.rar",
       {{"abcdefghijklmnopqrsテスト.txt", "aaaaaaaaaaaaaaa\n"},
        {"表だよ", "<dir>"},
        {"表だよ/ファイル", "-> 漢字長いファイル名long-filename-in-漢字.txt"},
        {"表だよ/新しいフォルダ", "<dir>"},
        {"表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", ""},
        {"表だよ/漢字長いファイル名long-filename-in-漢字.txt", "kanji"}}},
      {"rar 4 CP932 names without the Unicode flag",
       Unrar32,
       RarLine,
       "rar/sjis4.rar",
       {{"ソフト", "<dir>"},
        {"ソフト/曲.mid", "MThd cp932 win"},
        {"表示.mid", "MThd cp932 dos"},
        {"plain.txt", "ascii"}}},
      {"rar 5 stored",
       Unrar32,
       RarLine,
       "rar/rar5_stored.rar",
       {{"helloworld.txt", "hello libarchive test suite!\n"}}},
      {"rar 5 compressed", Unrar32, RarLine, "rar/rar5_compressed.rar", {{"test.bin", "7cca70cd:1200"}}},
      {"rar 5 several files",
       Unrar32,
       RarLine,
       "rar/rar5_multiple_files.rar",
       {{"test1.bin", "7e13b2c6:4096"},
        {"test2.bin", "f166afcb:4096"},
        {"test3.bin", "9fb123d9:4096"},
        {"test4.bin", "10c43ed4:4096"}}},
      {"rar 5 links inside",
       Unrar32,
       RarLine,
       "rar/rar5_symlink.rar",
       {{"dir", "<dir>"}, {"dirlink", "-> dir"}, {"file.txt", "1234\n"}, {"symlink.txt", "-> file.txt"}}},
  });
}

// Three runs share one folder and build on each other: the last one proves something only because
// the first left "newer file" in place.
TEST(Unpack, OverwritesOnlyWhenAsked) {
  // RAR's -u replaces only files older than the member.
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "RAR").c_str(), 0755), 0);
  // Written just now, so its time is later than the one stored with the member, and the -u run has
  // to leave it alone.
  WriteFile(dir / "RAR/test.txt", "newer file");
  WriteFile(dir / "RAR/helloworld.txt", "older file");
  // utimensat takes the access time first and the modification time second; the second is the one
  // that makes the file older than the member.
  struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "RAR/helloworld.txt").c_str(), old, 0), 0);
  // Keeping a newer file is no error: the run still returns ARCHIVER_OK.
  EXPECT_EQ(Unrar32().Run(RarLine(Fixture("rar/rar.rar"), dir / "RAR")), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "RAR/test.txt"), "newer file");
  EXPECT_EQ(Unrar32().Run(RarLine(Fixture("rar/rar5_stored.rar"), dir / "RAR")), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "RAR/helloworld.txt"), "hello libarchive test suite!\n");
  // Spelled out because RarLine asks for -u. The form stays the same: command, quoted archive,
  // then the quoted destination ending in a slash.
  EXPECT_EQ(Unrar32().Run("-x  \"" + Fixture("rar/rar.rar") + "\" \"" + (dir / "RAR") + "/\" "), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "RAR/test.txt"), "test text document\r\n") << "without -u every file is replaced";
}

// Hostile archives: the contract over every library is
// tests/platform/archivers/contract.
TEST(Hostile, QuotesInTheArchivesPathNameOnlyThatArchive) {
  ExpectQuotedPathsNameOnlyThatArchive({{"rar", Unrar32, "-x -u  %A %D ", "rar/rar.rar"}});
}

TEST(Faults, DamagedAndMissingArchivesGiveCodes) {
  // Damage and absence have separate codes, so no fixture may ever be added under the name
  // missing.rar. The 2^64 header has to come back as ordinary damage, not as a crash or a failed
  // allocation.
  ExpectCodes({
      {"damaged rar", Unrar32, RarLine, "rar/rar_invalid1.rar", ARCHIVER_ERROR_DAMAGED},
      {"rar 5 header asking for 2^64 bytes", Unrar32, RarLine, "rar/found-rar5-huge-allocation.rar",
       ARCHIVER_ERROR_DAMAGED},
      {"missing rar", Unrar32, RarLine, "rar/missing.rar", ARCHIVER_ERROR_NOT_FOUND},
  });
}

TEST(Faults, DamagedMemberNeverReplacesAGoodFile) {
  // The line is built here without -u on purpose. With -u a newer file on disk would be kept
  // whatever the member held, and the test would pass without showing that the damaged member was
  // held back.
  ExpectDamagedMembersReplaceNothing(
      {{"rar 5 cut inside its first member", Unrar32,
        [](const std::string& a, const std::string& d) { return "-x  \"" + a + "\" \"" + d + "/\" "; },
        "rar/rar5-cut-10.rar", "test1.bin"}});
}

TEST(Walk, ListsEveryMember) {
  // "*.txt" also finds testdir/test.txt, so a pattern without a folder reaches members inside
  // folders. The same fixture holds testshortcut.lnk and two folders, which the pattern leaves
  // out.
  ExpectWalks({
      {"rar 4",
       Unrar32,
       "rar/rar.rar",
       "*",
       {"test.txt", "testlink", "testdir/test.txt", "testdir", "testemptydir"}},
      {"rar 4 CP932 names",
       Unrar32,
       "rar/sjis4.rar",
       "*",
       {"ソフト", "ソフト/曲.mid", "表示.mid", "plain.txt"}},
      {"rar 5",
       Unrar32,
       "rar/rar5_multiple_files.rar",
       "*",
       {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}},
      {"rar sfx", Unrar32, "rar/rar_sfx.exe", "*.txt", {"test.txt", "testdir/test.txt"}},
  });
}

TEST(Walk, MemberRecordSaysWhatTheMemberIs) {
  const Library& rar = Unrar32();
  HARC h = rar.Open(Fixture("rar/rar.rar"));
  // Zero means that the archive was not opened; the assertion stops here because the calls below
  // need a real handle.
  ASSERT_NE(h, 0u);
  ARCHIVER_MEMBER_INFO info;
  // First returns 0 when a member matches and only then is info worth reading, hence ASSERT and
  // not EXPECT.
  ASSERT_EQ(rar.First(h, "testlink", &info), 0);
  // Compared whole, not masked: a link carries the symlink bit and no other.
  EXPECT_EQ(info.attributes, ARCHIVER_ATTR_SYMLINK);
  EXPECT_EQ(rar.Close(h), ARCHIVER_OK);
}

TEST(Probe, HandleZeroExactlyForOtherFormats) {
  // The flag says whether a handle other than zero is expected. A self-extracting .exe counts as
  // RAR, while another format and a missing file both give zero, so a caller cannot tell those two
  // apart by probing.
  ExpectProbes({
      {Unrar32, "rar/rar.rar", true},
      {Unrar32, "rar/rar5_stored.rar", true},
      {Unrar32, "rar/rar_sfx.exe", true},
      {Unrar32, "zip/plain.zip", false},
      {Unrar32, "tar/plain.tgz", false},
      {Unrar32, "rar/missing.rar", false},
  });
}

TEST(Pack, UnsupportedCommandsSaySo) {
  TempDir dir;
  // Packing and removing are answered with ARCHIVER_ERROR_NOT_SUPPORTED, a different code from the
  // ARCHIVER_ERROR_COMMAND that UNZIP32 gives for a command it does not know.
  ExpectCommandCodes({
      {"rar pack", Unrar32, "-a  \"" + (dir / "a.rar") + "\" \"x\" ", ARCHIVER_ERROR_NOT_SUPPORTED},
      {"rar remove", Unrar32, "-d  \"" + Fixture("rar/rar.rar") + "\" \"test.txt\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
  });
  // The remove command was aimed at the shared fixture itself, which other tests here unpack, so
  // it has to be still there afterwards.
  EXPECT_EQ(access(Fixture("rar/rar.rar").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace archiver_test
