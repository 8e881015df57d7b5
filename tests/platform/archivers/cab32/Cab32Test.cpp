// CAB32.DLL over libarchive, called through its C entries with the command
// lines that the program's CAB driver builds.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

// A CAB stores only files, each with its path in its name, so the "<dir>" entries are folders that
// unpacking has to make from those paths: "sub/deep/long.mid" calls for both "sub" and "sub/deep".
// Names are expected as UTF-8, whatever encoding the archive holds them in.
TEST(Unpack, EveryFixtureGivesExactlyItsFiles) {
  ExpectUnpacks({
      {"cab",
       Cab32,
       ZipLine,
       "cab/plain.cab",
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"}, {"sub/b.mid", kB}}},
      {"cab mszip",
       Cab32,
       ZipLine,
       "cab/mszip.cab",
       {{"song.mid", kSong}, {"sub", "<dir>"}, {"sub/deep", "<dir>"}, {"sub/deep/long.mid", kLong}}},
      {"cab Shift-JIS names",
       Cab32,
       ZipLine,
       "cab/sjis.cab",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd sjis"}, {"曲/utf8.mid", "MThd utf8"}}},
  });
}

TEST(Unpack, KeepsTimestamps) { ExpectTimestampsKept({{Cab32, ZipLine, "cab/plain.cab", "sub/b.mid"}}); }

// Hostile archives: the contract over every library is
// tests/platform/archivers/contract.
TEST(Hostile, QuotesInTheArchivesPathNameOnlyThatArchive) {
  ExpectQuotedPathsNameOnlyThatArchive({{"cab", Cab32, "-x  %A %D ", "cab/plain.cab"}});
}

TEST(Faults, DamagedAndMissingArchivesGiveCodes) {
  ExpectCodes({{"truncated cab", Cab32, ZipLine, "cab/truncated.cab", ARCHIVER_ERROR_DAMAGED}});
}

TEST(Walk, ListsEveryMember) {
  // The walk gives files alone: "sub" is expected as a folder when the same archive is unpacked,
  // but has no entry here.
  ExpectWalks({
      {"cab", Cab32, "cab/plain.cab", "*", {"song.mid", "readme.txt", "sub/b.mid"}},
      {"cab Shift-JIS", Cab32, "cab/sjis.cab", "*", {"曲/ソング.mid", "曲/utf8.mid"}},
  });
}

TEST(Probe, HandleZeroExactlyForOtherFormats) {
  // The last column tells whether a handle is expected: both CAB fixtures get one, the zip and the
  // tar get zero.
  ExpectProbes({
      {Cab32, "cab/plain.cab", true},
      {Cab32, "cab/mszip.cab", true},
      {Cab32, "zip/plain.zip", false},
      {Cab32, "tar/plain.tar", false},
  });
}

TEST(Pack, UnsupportedCommandsSaySo) {
  TempDir dir;
  // Both lines carry complete paths, so the code answers for the command itself and not for a
  // malformed line.
  ExpectCommandCodes({
      {"cab pack", Cab32, "-a  \"" + (dir / "a.cab") + "\" \"" + dir.Path() + "/\" \"x\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
      {"cab sfx", Cab32, "-f  \"" + Fixture("cab/plain.cab") + "\" \"" + dir.Path() + "/\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
  });
}

}  // namespace
}  // namespace archiver_test
