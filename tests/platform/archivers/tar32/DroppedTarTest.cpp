// A dropped tar, tar.gz, tar.Z, tar.bz2 or single compressed file unpacked
// through the archive layer with the real TAR32.DLL beside the test.
#include <gtest/gtest.h>

#include "tests/platform/archivers/support/DroppedRows.h"
#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

// These trees hold whole contents, so long.mid is kLongContent and not the digest kLong. The same
// plain.tgz is dropped as ".tgz" and as ".tar.gz", and both must be taken for atTgz. A single
// compressed file gives one member, named without the last suffix.
TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  ExpectDropsUnpack({
      {"tar/plain.tar", "songs.tar", atTar, WithEmpty(DroppedTree())},
      {"tar/plain.tgz", "songs.tgz", atTgz, WithEmpty(DroppedTree())},
      {"tar/plain.tgz", "songs.tar.gz", atTgz, WithEmpty(DroppedTree())},
      {"tar/plain.taz", "songs.taz", atTgz, WithEmpty(DroppedTree())},
      {"tar/plain.tar.bz2", "songs.tar.bz2", atBZ2, WithEmpty(DroppedTree())},
      {"tar/song.mid.gz", "song.mid.gz", atTgz, {{"song.mid", kSong}}},
      {"tar/long.mid.Z", "long.mid.Z", atTgz, {{"long.mid", kLongContent}}},
      {"tar/readme.txt.bz2", "readme.txt.bz2", atBZ2, {{"readme.txt", kReadme}}},
  });
}

// Of the names in the response file, plain.tgz holds only song.mid; the others must match nothing
// without failing the unpack.
TEST(DroppedArchive, MembersNamedThroughAResponseFile) {
  ExpectNamedMembersThroughAResponseFile({{"tar/plain.tgz", "a.tgz", {{"song.mid", kSong}}}});
}

// atTgz covers gzip and ".Z" files, with or without a tar inside; atBZ2 likewise covers both bzip2
// fixtures.
TEST(DroppedArchive, ProbesAnswerForEveryFormat) {
  ExpectDroppedProbes({{"tar/plain.tar", atTar},
                       {"tar/plain.tgz", atTgz},
                       {"tar/plain.taz", atTgz},
                       {"tar/song.mid.gz", atTgz},
                       {"tar/long.mid.Z", atTgz},
                       {"tar/plain.tar.bz2", atBZ2},
                       {"tar/readme.txt.bz2", atBZ2}});
}

TEST(DroppedArchive, HostileArchiveStaysInTheWorkFolder) {
  ExpectHostileDropsStayInTheWorkFolder({"tar/evil-symlink.tar"});
}

}  // namespace
}  // namespace archiver_test
