// A dropped ZIP (a self-extracting one named .exe among them) unpacked
// through the archive layer with the real UNZIP32.DLL beside the test.
#include <gtest/gtest.h>

#include "tests/platform/archivers/support/DroppedRows.h"

namespace archiver_test {
namespace {

TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  ExpectDropsUnpack({
      {"zip/plain.zip", "Songs.ZIP", atZip, DroppedTree()},
      {"zip/sfx.exe", "songs.exe", atZip, DroppedTree()},
      {"zip/sjis.zip",
       "曲.zip",
       atZip,
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd sjis"}, {"ascii.txt", "plain"}}},
  });
}

TEST(DroppedArchive, MembersNamedThroughAResponseFile) {
  ExpectNamedMembersThroughAResponseFile({{"zip/sjis.zip", "a.zip", {{"ソング.mid", "MThd sjis"}}}});
}

TEST(DroppedArchive, ProbesAnswerForEveryFormat) {
  ExpectDroppedProbes({{"zip/plain.zip", atZip}, {"zip/sfx.exe", atZip}, {"zip/notzip.zip", atNone}});
}

TEST(DroppedArchive, HostileArchiveStaysInTheWorkFolder) {
  ExpectHostileDropsStayInTheWorkFolder({"zip/evil-dotdot.zip"});
}

}  // namespace
}  // namespace archiver_test
