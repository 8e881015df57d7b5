// A dropped archive is unpacked as the program unpacks it: a TArchiveFile
// gets the file's name, picks the driver by extension (or by probing an
// ".exe"), and unpacks with option x = 1 and an 8192-byte output buffer
// into the work folder; the real libraries beside the test do the work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "archives/ARCHIVES.h"
#include "platform/vcl/Strings.h"
#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {
namespace {

// The length is passed because the text holds NUL bytes: built from the pointer alone, the string
// would end after "MThd", 4 bytes in place of 26.
const std::string kSong("MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4\0\377\57\0", 26);
const std::string kReadme = "Hello from the readme.\r\n";
const std::string kB = "second tune\n";
const std::string kLong(3000, 'm');

// Trees are compared as whole maps, so the folders "sub" and "sub/deep" need entries of their own,
// and a folder created by mistake fails a row too.
const Tree kZipTree = {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"},
                       {"sub/b.mid", kB},   {"sub/deep", "<dir>"},   {"sub/deep/long.mid", kLong}};
// Takes the map by value, so kZipTree keeps its six entries and just the copy gains "empty", the
// folder that the tar fixtures hold in addition.
Tree WithEmpty(Tree tree) {
  tree["empty"] = "<dir>";
  return tree;
}

// Keeps fixture and dropped name apart, because the name steers the choice of driver:
// "tar/plain.tgz" runs both as "songs.tgz" and as "songs.tar.gz" and must give atTgz both times.
// The two ".exe" rows expect atZip and atRar, which the name cannot tell apart.
struct DropRow {
  const char* fixture;
  const char* dropped;  // the name the user's file has
  TArchiverType type;
  Tree expected;
};

TEST(DroppedArchive, UnpackedIntoTheWorkFolderByItsNameAlone) {
  const DropRow rows[] = {
      {"zip/plain.zip", "Songs.ZIP", atZip, kZipTree},
      {"zip/sfx.exe", "songs.exe", atZip, kZipTree},
      {"zip/sjis.zip",
       "曲.zip",
       atZip,
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd sjis"}, {"ascii.txt", "plain"}}},
      {"cab/plain.cab",
       "songs.cab",
       atCab,
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"}, {"sub/b.mid", kB}}},
      {"tar/plain.tar", "songs.tar", atTar, WithEmpty(kZipTree)},
      {"tar/plain.tgz", "songs.tgz", atTgz, WithEmpty(kZipTree)},
      {"tar/plain.tgz", "songs.tar.gz", atTgz, WithEmpty(kZipTree)},
      {"tar/plain.taz", "songs.taz", atTgz, WithEmpty(kZipTree)},
      {"tar/plain.tar.bz2", "songs.tar.bz2", atBZ2, WithEmpty(kZipTree)},
      {"tar/song.mid.gz", "song.mid.gz", atTgz, {{"song.mid", kSong}}},
      {"tar/long.mid.Z", "long.mid.Z", atTgz, {{"long.mid", kLong}}},
      {"tar/readme.txt.bz2", "readme.txt.bz2", atBZ2, {{"readme.txt", kReadme}}},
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
  };
  for (const DropRow& row : rows) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "dropped").c_str(), 0755), 0);
    std::string dropped = dir / ("dropped/" + std::string(row.dropped));
    // The fixture is copied under the dropped name, so TArchiveFile is not given the fixture's own
    // name.
    WriteFile(dropped, ReadFile(Fixture(row.fixture)));
    std::string work = dir / "TEST/";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);

    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    ASSERT_EQ(file.ArchiverType(), row.type) << row.dropped;
    file.Options()->Setx(1);
    file.SetOutputSize(8192);
    int32_t result = file.Unpack(0, work, nullptr);
    EXPECT_EQ(result, 0) << row.dropped << ": " << file.LastCmdLine() << "\n" << file.Output().c_str();

    Tree got = Snapshot(dir / "TEST");
    // The count() check matters: operator[] on a missing key would insert an empty entry into the
    // tree and make the other rows fail.
    if (got.count("testshortcut.lnk")) got["testshortcut.lnk"] = Digest(got["testshortcut.lnk"]);
    EXPECT_EQ(got, row.expected) << row.dropped << " via " << file.LastCmdLine() << " gave\n" << Show(got);
  }
}

// The archives all get the same three names, though each holds just some of them; a name that
// matches nothing must not turn the result into an error. With x = 0 "曲/ソング.mid" arrives as
// "ソング.mid". The folder TEST is not made first, so Unpack has to create it.
TEST(DroppedArchive, MembersNamedThroughAResponseFile) {
  // The component writes the names to the response file and the library
  // reads them back from the "@" word of the command line.
  const struct {
    const char* fixture;
    const char* dropped;
    Tree expected;  // paths dropped (x = 0)
  } rows[] = {{"zip/sjis.zip", "a.zip", {{"ソング.mid", "MThd sjis"}}},
              {"tar/plain.tgz", "a.tgz", {{"song.mid", kSong}}},
              {"cab/sjis.cab", "a.cab", {{"ソング.mid", "MThd sjis"}}},
              {"rar/rar.rar", "a.rar", {{"test.txt", "test text document\r\n"}}}};
  for (const auto& row : rows) {
    TempDir dir;
    std::string dropped = dir / row.dropped;
    WriteFile(dropped, ReadFile(Fixture(row.fixture)));
    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    file.Options()->Setx(0);
    file.Options()->SetResFileName(dir / "names.txt");
    file.Options()->SetResFileUsage({ruOnUnpack});
    file.SetOutputSize(8192);
    vcl::TStringList names;
    names.Add("曲/ソング.mid");
    names.Add("song.mid");
    names.Add("test.txt");
    EXPECT_EQ(file.Unpack(0, dir / "TEST/", &names), 0) << row.dropped << "\n" << file.Output().c_str();
    // Shows that the names travelled through the file: had they been put on the command line
    // directly, the tree below would look the same.
    EXPECT_NE(file.LastCmdLine().find("\"@" + (dir / "names.txt") + "\""), std::string::npos)
        << file.LastCmdLine();
    Tree got = Snapshot(dir / "TEST");
    EXPECT_EQ(got, row.expected) << row.dropped << " gave\n" << Show(got);
  }
}

// "zip/notzip.zip" expects atNone in spite of its extension, so the answer has to rest on the
// content. A single compressed file and a compressed tar give the same type, as "tar/song.mid.gz"
// and "tar/plain.tgz" show.
TEST(DroppedArchive, ProbesAnswerForEveryFormat) {
  const struct {
    const char* fixture;
    TArchiverType type;
  } rows[] = {{"zip/plain.zip", atZip},  {"zip/sfx.exe", atZip},       {"cab/plain.cab", atCab},
              {"rar/rar.rar", atRar},    {"rar/rar_sfx.exe", atRar},   {"tar/plain.tar", atTar},
              {"tar/plain.tgz", atTgz},  {"tar/plain.taz", atTgz},     {"tar/song.mid.gz", atTgz},
              {"tar/long.mid.Z", atTgz}, {"tar/plain.tar.bz2", atBZ2}, {"tar/readme.txt.bz2", atBZ2},
              {"zip/notzip.zip", atNone}};
  for (const auto& row : rows) {
    EXPECT_EQ(GetArchiverType(Fixture(row.fixture), false), row.type) << row.fixture;
  }
}

// The victim folder lies beside TEST, where a member path climbing one level would land. Each
// archive has to give ARCHIVER_ERROR_UNSAFE, a log with "refused" and an unchanged victim.
TEST(DroppedArchive, HostileArchiveStaysInTheWorkFolder) {
  const char* fixtures[] = {"zip/evil-dotdot.zip", "tar/evil-symlink.tar", "cab/evil-names.cab"};
  for (const char* fixture : fixtures) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "victim").c_str(), 0755), 0);
    WriteFile(dir / "victim/file.txt", "victim");
    std::string name = fixture;
    std::string dropped = dir / name.substr(name.find('/') + 1);
    WriteFile(dropped, ReadFile(Fixture(fixture)));
    ASSERT_EQ(mkdir((dir / "TEST").c_str(), 0755), 0);
    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    file.Options()->Setx(1);
    file.SetOutputSize(8192);
    EXPECT_EQ(file.Unpack(0, dir / "TEST/", nullptr), ARCHIVER_ERROR_UNSAFE) << fixture;
    // The whole folder is compared, so an added file fails as well as a changed one.
    EXPECT_EQ(Snapshot(dir / "victim"), (Tree{{"file.txt", "victim"}})) << fixture;
    EXPECT_NE(std::string(file.Output().c_str()).find("refused"), std::string::npos) << fixture;
  }
}

}  // namespace
}  // namespace archiver_test
