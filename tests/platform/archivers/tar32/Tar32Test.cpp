// TAR32.DLL over libarchive (tar, tar.gz, tar.Z, tar.bz2 and single
// compressed files), called through its C entries with the command lines
// that the program's tar driver builds.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

TEST(Unpack, EveryFixtureGivesExactlyItsFiles) {
  ExpectUnpacks({
      {"tar", Tar32, TarLine, "tar/plain.tar", kTarTree},
      {"tgz", Tar32, TgzLine, "tar/plain.tgz", kTarTree},
      {"tgz of ./", Tar32, TgzLine, "tar/dotslash.tgz", kTarTree},
      {"taz", Tar32, TgzLine, "tar/plain.taz", kTarTree},
      {"tar.bz2", Tar32, Bz2Line, "tar/plain.tar.bz2", kTarTree},
      {"tar without folders",
       Tar32,
       [](const std::string& a, const std::string& d) {
         // With --use-directory=0 the folder part of each name is dropped: sub/deep/long.mid lands
         // as long.mid, and no folder is made, not even for "empty".
         return "x --use-directory=0 -z  -f \"" + a + "\" -o \"" + d + "/\" ";
       },
       "tar/plain.tgz",
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"b.mid", kB}, {"long.mid", kLong}}},
      {"single gz", Tar32, TgzLine, "tar/song.mid.gz", {{"song.mid", kSong}}},
      {"single bz2", Tar32, Bz2Line, "tar/readme.txt.bz2", {{"readme.txt", kReadme}}},
      {"single Z", Tar32, TgzLine, "tar/long.mid.Z", {{"long.mid", kLong}}},
  });
}

// The second row is a folder. Writing long.mid into sub/deep changes that folder's own time, so
// the library has to set folder times after their contents are written.
TEST(Unpack, KeepsTimestamps) {
  ExpectTimestampsKept({{Tar32, TgzLine, "tar/plain.tgz", "sub/deep/long.mid"},
                        {Tar32, TgzLine, "tar/plain.tgz", "sub/deep"}});
}

// Hostile archives: the contract over every library is
// tests/platform/archivers/contract.
TEST(Hostile, QuotesInTheArchivesPathNameOnlyThatArchive) {
  // %A and %D stand without quotes in the form because the runner puts in words that are already
  // quoted.
  ExpectQuotedPathsNameOnlyThatArchive(
      {{"tar", Tar32, "x --use-directory=1 -z  -f %A -o %D ", "tar/plain.tgz"}});
}

// A file that exists but is no tar counts as damaged, like one that is cut short; a path with no
// file has a code of its own.
TEST(Faults, DamagedAndMissingArchivesGiveCodes) {
  ExpectCodes({
      {"truncated tgz", Tar32, TgzLine, "tar/truncated.tgz", ARCHIVER_ERROR_DAMAGED},
      {"zip given to tar", Tar32, TarLine, "zip/plain.zip", ARCHIVER_ERROR_DAMAGED},
      {"missing tar", Tar32, TarLine, "tar/missing.tar", ARCHIVER_ERROR_NOT_FOUND},
  });
}

// "file" is a regular file, so no folder can be made below it. This fails for root as well, whom
// permission bits would not stop.
TEST(Faults, UnwritableDestinationGivesWriteError) {
  TempDir dir;
  WriteFile(dir / "file", "a file where a folder should be");
  std::string output;
  EXPECT_EQ(Tar32().Run(TgzLine(Fixture("tar/plain.tgz"), dir / "file/TEST"), &output), ARCHIVER_ERROR_WRITE);
}

TEST(Faults, FullDiskGivesWriteError) {
  // A file size limit makes writes fail as on a full disk.
  TempDir dir;
  // With a limit of 1000 bytes song.mid (26 bytes) still fits, but long.mid (3000 bytes) cannot be
  // written whole.
  std::string output;
  EXPECT_EQ(RunWithFileSizeLimit(Tar32(), TgzLine(Fixture("tar/plain.tgz"), dir / "T"), &output, 1000),
            ARCHIVER_ERROR_WRITE)
      << output;
}

// The runner expects big1.mid and big2.mid to be the two files left, so the fixture must hold them
// ahead of its third member.
TEST(Faults, FullFileSystemGivesWriteErrorAndKeepsOnlyWholeFiles) {
  ExpectFullFileSystemKeepsOnlyWholeFiles({{"tgz", Tar32, TgzLine, "tar/big3.tgz"}});
}

// A gzip stream carries its CRC after the data, so the damage shows only once the whole member is
// decoded. The old file can survive only if it is not overwritten before that check.
TEST(Faults, DamagedMemberNeverReplacesAGoodFile) {
  ExpectDamagedMembersReplaceNothing(
      {{"single gz with a wrong CRC", Tar32, TgzLine, "tar/bad-crc.mid.gz", "bad-crc.mid"}});
}

// "*" also matches across slashes, as sub/deep/long.mid shows, and folders are listed as members
// without a closing slash.
TEST(Walk, ListsEveryMember) {
  ExpectWalks({
      {"tgz",
       Tar32,
       "tar/plain.tgz",
       "*",
       {"song.mid", "readme.txt", "sub", "sub/b.mid", "sub/deep", "sub/deep/long.mid", "empty"}},
      {"tar.bz2", Tar32, "tar/plain.tar.bz2", "*.txt", {"readme.txt"}},
      {"single gz", Tar32, "tar/song.mid.gz", "*", {"song.mid"}},
      {"single Z", Tar32, "tar/long.mid.Z", "*", {"long.mid"}},
  });
}

// A single compressed file belongs to this library too, so song.mid.gz gets a handle although it
// holds no tar.
TEST(Probe, HandleZeroExactlyForOtherFormats) {
  ExpectProbes({
      {Tar32, "tar/plain.tar", true},
      {Tar32, "tar/plain.tgz", true},
      {Tar32, "tar/plain.taz", true},
      {Tar32, "tar/plain.tar.bz2", true},
      {Tar32, "tar/song.mid.gz", true},
      {Tar32, "zip/plain.zip", false},
      {Tar32, "zip/notzip.zip", false},
      {Tar32, "cab/plain.cab", false},
  });
}

// The rows fix the numbering: 1 is a plain tar; 2, 3 and 6 are a tar in gzip, ".Z" and bzip2; 4, 5
// and 7 are single files in the same three. Other formats, a missing file and a null path give 0.
TEST(Probe, TarGetArchiveType) {
  auto type = reinterpret_cast<ARCHIVER_GET_TYPE_PROC>(Tar32().Entry("TarGetArchiveType"));
  // ASSERT, because the calls below would go through a null pointer.
  ASSERT_NE(type, nullptr);
  const struct {
    const char* fixture;
    int type;
  } rows[] = {{"tar/plain.tar", 1},      {"tar/plain.tgz", 2},  {"tar/plain.taz", 3},
              {"tar/song.mid.gz", 4},    {"tar/long.mid.Z", 5}, {"tar/plain.tar.bz2", 6},
              {"tar/readme.txt.bz2", 7}, {"zip/plain.zip", 0},  {"zip/notzip.zip", 0},
              {"rar/rar.rar", 0},        {"tar/missing.tgz", 0}};
  for (const auto& row : rows) EXPECT_EQ(type(Fixture(row.fixture).c_str()), row.type) << row.fixture;
  EXPECT_EQ(type(nullptr), 0);
}

TEST(Pack, TarInEveryCompression) {
  TempDir dir;
  // The files to pack come from a ZIP fixture, so this test also needs UNZIP32.DLL to work.
  ASSERT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "src")), ARCHIVER_OK);
  auto type = reinterpret_cast<ARCHIVER_GET_TYPE_PROC>(Tar32().Entry("TarGetArchiveType"));
  const struct {
    const char* switches;
    const char* file;
    int type;
  } rows[] = {
      {"", "a.tar", 1}, {"-z", "a.tgz", 2}, {"-z9", "b.tgz", 2}, {"-Z", "a.taz", 3}, {"-B", "a.tbz", 6}};
  for (const auto& row : rows) {
    std::string archive = dir / row.file;
    std::string output;
    // Naming the folder "sub" must take in everything below it. readme.txt is in the source folder
    // but is not named, so it must be absent after the round trip.
    ASSERT_EQ(Tar32().Run(std::string("c --use-directory=1 ") + row.switches + "  -f \"" + archive +
                              "\" -o \"" + (dir / "src") + "/\" \"song.mid\" \"sub\" ",
                          &output),
              ARCHIVER_OK)
        << row.file << output;
    EXPECT_EQ(type(archive.c_str()), row.type) << row.file;
    // Each row unpacks into its own folder; in a shared one, files from an earlier row could hide
    // a missing member.
    std::string out = dir / (std::string("out-") + row.file);
    // TarLine has no compression switch, so the library has to recognise the compression of each
    // archive by itself.
    ASSERT_EQ(Tar32().Run(TarLine(archive, out)), ARCHIVER_OK) << row.file;
    EXPECT_EQ(Notation(Snapshot(out)), (Tree{{"song.mid", kSong},
                                             {"sub", "<dir>"},
                                             {"sub/b.mid", kB},
                                             {"sub/deep", "<dir>"},
                                             {"sub/deep/long.mid", kLong}}))
        << row.file;
  }
}

// The archive exists and holds song.mid, so the code can only be about the command and not about a
// missing file.
TEST(Pack, UnsupportedCommandsSaySo) {
  ExpectCommandCodes({{"tar remove", Tar32, "d  -f \"" + Fixture("tar/plain.tar") + "\" \"song.mid\" ",
                       ARCHIVER_ERROR_NOT_SUPPORTED}});
}

}  // namespace
}  // namespace archiver_test
