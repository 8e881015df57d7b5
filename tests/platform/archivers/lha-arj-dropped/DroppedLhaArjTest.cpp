// A dropped LZH or ARJ archive is unpacked as the program unpacks it: a
// TArchiveFile gets the file's name, picks the driver by extension (or, for
// ".exe", by probing every library), and unpacks with option x = 1 and an
// 8192-byte output buffer into the work folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "archives/ARCHIVES.h"
#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {
namespace {

TEST(DroppedLhaArj, UnpackedIntoTheWorkFolderByItsNameAlone) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Row {
    const char* fixture;
    const char* dropped;  // the name the user's file has
    TArchiverType type;
    const char* manifest;
  };
  const Row rows[] = {
      {"lzh/songs.lzh", "Songs.LZH", atLha, "lzh/songs.manifest"},
      {"lzh/level0.lzh", "曲集.lzh", atLha, "lzh/songs.manifest"},
      {"lzh/sfx.exe", "setup.exe", atLha, "lzh/songs.manifest"},
      {"arj/songs.arj", "SONGS.ARJ", atArj, "arj/songs.manifest"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dropped);
    Scratch dir;
    const std::string dropped = dir.Root() + row.dropped;
    WriteFile(dropped, ReadFile(Fixtures() + row.fixture));
    const std::string work = dir.Root() + "TEST/";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);

    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    ASSERT_EQ(file.ArchiverType(), row.type);
    file.Options()->Setx(1);
    file.SetOutputSize(8192);
    int32_t result = file.Unpack(0, work, nullptr);
    EXPECT_EQ(result, 0) << file.LastCmdLine() << "\n" << file.Output().c_str();
    EXPECT_EQ(file.LastCmdLine(), "x -+ -x1  \"" + dropped + "\" \"" + work + "\" ");
    EXPECT_EQ(Digests(Snapshot(work)), ReadManifest(Fixtures() + row.manifest));
  }
}

}  // namespace
}  // namespace archiver_test
