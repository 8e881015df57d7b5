// A dropped CAB unpacked through the archive layer with the real CAB32.DLL
// beside the test.
#include <gtest/gtest.h>

#include "tests/platform/archivers/support/DroppedRows.h"
#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {
namespace {

TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  ExpectDropsUnpack({{"cab/plain.cab",
                      "songs.cab",
                      atCab,
                      {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"}, {"sub/b.mid", kB}}}});
}

TEST(DroppedArchive, MembersNamedThroughAResponseFile) {
  ExpectNamedMembersThroughAResponseFile({{"cab/sjis.cab", "a.cab", {{"ソング.mid", "MThd sjis"}}}});
}

TEST(DroppedArchive, ProbesAnswerForEveryFormat) { ExpectDroppedProbes({{"cab/plain.cab", atCab}}); }

TEST(DroppedArchive, HostileArchiveStaysInTheWorkFolder) {
  ExpectHostileDropsStayInTheWorkFolder({"cab/evil-names.cab"});
}

}  // namespace
}  // namespace archiver_test
