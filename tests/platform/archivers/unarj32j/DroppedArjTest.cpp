// A dropped ARJ unpacked through the archive layer with the real
// UNARJ32J.DLL beside the test.
#include <gtest/gtest.h>

#include "tests/platform/archivers/support/DroppedRows.h"

namespace archiver_test {
namespace {

TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  ExpectManifestDropsUnpack({{"arj/songs.arj", "SONGS.ARJ", atArj, "arj/songs.manifest"}});
}

}  // namespace
}  // namespace archiver_test
