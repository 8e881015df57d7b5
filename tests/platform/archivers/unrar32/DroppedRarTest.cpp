// A dropped RAR (a self-extracting one named .exe among them) unpacked
// through the archive layer with the real UNRAR32.DLL beside the test.
#include <gtest/gtest.h>

#include "tests/platform/archivers/support/DroppedRows.h"

namespace archiver_test {
namespace {

TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  ExpectDropsUnpack({
      {"rar/rar.rar",
       "test.rar",
       atRar,
       {{"test.txt", "test text document\r\n"},
        {"testlink", "-> test.txt"},
        {"testdir", "<dir>"},
        {"testdir/test.txt", "test text document\r\n"},
        {"testemptydir", "<dir>"}}},
      {"rar/rar_sfx.exe",
       "setup.exe",
       atRar,
       {{"test.txt", "test text file\r\n"},
        {"testdir", "<dir>"},
        {"testdir/test.txt", "test text file\r\n"},
        {"testemptydir", "<dir>"},
        {"testshortcut.lnk", "5b5cd737:441"}}},
  });
}

TEST(DroppedArchive, MembersNamedThroughAResponseFile) {
  ExpectNamedMembersThroughAResponseFile(
      {{"rar/rar.rar", "a.rar", {{"test.txt", "test text document\r\n"}}}});
}

TEST(DroppedArchive, ProbesAnswerForEveryFormat) {
  ExpectDroppedProbes({{"rar/rar.rar", atRar}, {"rar/rar_sfx.exe", atRar}});
}

}  // namespace
}  // namespace archiver_test
