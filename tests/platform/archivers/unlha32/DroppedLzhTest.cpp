// A dropped LZH (a self-extracting one named .exe among them) unpacked
// through the archive layer with the real UNLHA32.DLL beside the test.
#include <gtest/gtest.h>

#include "tests/platform/archivers/support/DroppedRows.h"

namespace archiver_test {
namespace {

TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  ExpectManifestDropsUnpack({
      {"lzh/songs.lzh", "Songs.LZH", atLha, "lzh/songs.manifest"},
      {"lzh/level0.lzh", "曲集.lzh", atLha, "lzh/songs.manifest"},
      {"lzh/sfx.exe", "setup.exe", atLha, "lzh/songs.manifest"},
  });
}

}  // namespace
}  // namespace archiver_test
