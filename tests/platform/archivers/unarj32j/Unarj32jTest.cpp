// UNARJ32J.DLL called through its C entries, as the program calls it (the
// ARJ driver sends the LHA command form).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {
namespace {

// 2001-02-03 04:05:06 UTC. The seconds are even, so the two-second steps of a DOS time hold the
// value exactly.
constexpr int64_t kStamp = 981173106;  // the time stamp of every fixture member

// Gives each test its own scratch folder and the shared library object. The time zone is set once
// for the whole suite, before the first test, because the time checks compare with a fixed UTC
// value.
class Unarj32j : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // ARJ keeps local time; the fixtures were made in UTC.
    setenv("TZ", "UTC", 1);
    // setenv alone does not oblige the C library to reread the zone. Without this call a local
    // time could still be converted with the machine's own offset, and the kStamp checks would be
    // off by it.
    tzset();
  }
  // The name is fully qualified because inside this class a plain Unarj32j means the class itself,
  // not the function that returns the library.
  const Library& lib = ::archiver_test::Unarj32j();
  Scratch scratch;
};

TEST_F(Unarj32j, UnpacksIntoExactlyItsFilesWithTheirTimes) {
  std::string log;
  ASSERT_EQ(lib.Run(UnpackLine(Fixtures() + "arj/songs.arj", scratch.Dest()), &log), ARCHIVER_OK) << log;
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())), ReadManifest(Fixtures() + "arj/songs.manifest"));
  EXPECT_EQ(MTime(scratch.Dest() + "表/ソ.mid"), kStamp);
  EXPECT_EQ(MTime(scratch.Dest() + "曲集/第1曲.mid"), kStamp);
  EXPECT_NE(log.find("extracted 曲集/第1曲.mid"), std::string::npos) << log;
  EXPECT_EQ(log.find("arj: "), std::string::npos) << "arj's lines in the log of a whole unpack:\n" << log;
}

// On a disk with room for the unpacked files (and arj's staging of them)
// but not for a copy of the archive too, the archive unpacks: arj reads it
// where it lies. With less room, the box's first line says that the disk is
// full, not that the archive is damaged, and arj's banner stays out.
TEST_F(Unarj32j, ANearlyFullDiskIsToldAndNotTakenForDamage) {
  // The order matters: the process first gets its own mount namespace, and then every mount in it
  // is made private, so the small disks mounted below do not spread to the rest of the system. The
  // && chain stops at the first failure, so "/" is not touched unless unshare succeeded. Being
  // static, this runs once per process.
  static const bool privateMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!privateMounts) GTEST_SKIP() << "a small disk of the test's own needs root";
  const std::string src = scratch.Root() + "src/";
  ::mkdir(src.c_str(), 0700);
  std::string bytes(60000, '\0');
  // A fixed seed gives the same bytes on every run, so the archive's size does not vary between
  // runs.
  std::srand(7);
  for (char& c : bytes) c = static_cast<char>(std::rand());  // does not compress
  WriteFile(src + "big.bin", bytes);
  // Running from inside src stores the member as plain "big.bin", the name looked up after
  // unpacking. This needs an arj program on the path.
  ASSERT_EQ(std::system(("cd '" + src + "' && arj a -y -i ../big.arj big.bin >/dev/null 2>&1").c_str()), 0);
  const std::string arc = scratch.Root() + "big.arj";
  // 60000 bytes take 15 pages of 4 KiB, so 60 KiB on the disk. The unpacked file and its staging
  // copy need about 120 KiB: 160 is enough for them but not for a third 60 KiB for the archive,
  // and 100 is too small even for the two. Changing the file's size means choosing these limits
  // anew.
  struct Row {
    int kilobytes;
    int32_t code;
  } rows[] = {{160, ARCHIVER_OK}, {100, ARCHIVER_ERROR_WRITE}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kilobytes);
    const std::string disk = scratch.Root() + "disk" + std::to_string(row.kilobytes);
    ::mkdir(disk.c_str(), 0700);
    ASSERT_EQ(
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(row.kilobytes) + "k").c_str()),
        0);
    // The destination lies on the small disk while the archive stays outside it, so the archive's
    // own bytes do not use up the room.
    const std::string dest = disk + "/dest/";
    ::mkdir(dest.c_str(), 0700);
    std::string log;
    EXPECT_EQ(lib.Run(UnpackLine(arc, dest), &log), row.code) << log;
    if (row.code == ARCHIVER_OK) {
      struct stat st {};
      EXPECT_EQ(::stat((dest + "big.bin").c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 60000);
    } else {
      EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
      const std::size_t full = log.find("No space left on device");
      EXPECT_NE(full, std::string::npos) << log;
      EXPECT_LT(full, log.find('\n')) << "the reason is not the first line:\n" << log;
      EXPECT_EQ(log.find("ARJ32 v"), std::string::npos) << log;
    }
    ::umount2(disk.c_str(), MNT_DETACH);
  }
}

// MS-DOS hosts store a DOS time in local time, Unix hosts seconds since 1970.
TEST_F(Unarj32j, DosHostTimeIsReadAsLocalTime) {
  const std::string arc = Fixtures() + "arj/dos-host.arj";
  ASSERT_EQ(lib.Run(UnpackLine(arc, scratch.Dest())), ARCHIVER_OK);
  EXPECT_EQ(MTime(scratch.Dest() + "ok/good.txt"), kStamp);
  // The walk must report the same time as the unpacked file, so the header's time is checked on
  // both ways out of the library.
  HARC h = lib.Open(arc);
  ARCHIVER_MEMBER_INFO info{};
  ASSERT_EQ(lib.First(h, "*", &info), 0);
  EXPECT_EQ(info.mtime, kStamp);
  lib.Close(h);
}

TEST_F(Unarj32j, DroppedPathsAndNamedMembers) {
  ASSERT_EQ(lib.Run(UnpackLine(Fixtures() + "arj/songs.arj", scratch.Dest(), 0)), ARCHIVER_OK);
  Tree flat;
  for (const auto& [path, what] : ReadManifest(Fixtures() + "arj/songs.manifest")) {
    // For a name without a folder, rfind gives npos, and npos + 1 wraps to 0, which keeps the
    // whole name: "nested.lzh" stays, "曲集/第1曲.mid" becomes "第1曲.mid". Folders are left out, as
    // none may be made.
    if (what != "<dir>") flat[path.substr(path.rfind('/') + 1)] = what;
  }
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())), flat);

  // A fresh destination, so the files unpacked flat above cannot mix with the one member named
  // here.
  Scratch second;
  std::string list = second.Root() + "list.txt";
  WriteFile(list, "\"表/ソ.mid\"\r\n");
  ASSERT_EQ(
      lib.Run("x -+ -x1  \"" + Fixtures() + "arj/songs.arj\" \"" + second.Dest() + "\" \"@" + list + "\""),
      ARCHIVER_OK);
  EXPECT_EQ(Digests(Snapshot(second.Dest())), (Tree{{"表", "<dir>"}, {"表/ソ.mid", "2ddd923d:2426"}}));
}

TEST_F(Unarj32j, WalkListsEveryMember) {
  HARC h = lib.Open((Fixtures() + "arj/songs.arj"));
  ASSERT_NE(h, 0u);
  // A map compares names and sizes whatever order the archive holds them in.
  std::map<std::string, uint64_t> names;
  ARCHIVER_MEMBER_INFO info{};
  for (int r = lib.First(h, "*", &info); r == 0; r = lib.Next(h, &info)) {
    names[info.fileName] = info.originalSize;
    EXPECT_EQ(info.mtime, kStamp);
  }
  EXPECT_EQ(names, (std::map<std::string, uint64_t>{{"表/ソ.mid", 2426},
                                                    {"sub/deep/c.mid", 1626},
                                                    {"曲集/第1曲.mid", 7226},
                                                    {"nested.lzh", 2881},
                                                    {"読んでね.txt", 22}}));
  int mids = 0;
  // Calling First again on the same handle starts a new walk. The pattern must match without
  // regard to case and inside subfolders, since the three songs end in ".mid" and each lies in a
  // folder.
  for (int r = lib.First(h, "*.MID", &info); r == 0; r = lib.Next(h, &info)) ++mids;
  EXPECT_EQ(mids, 3);
  EXPECT_EQ(lib.Close(h), ARCHIVER_OK);
}

TEST_F(Unarj32j, ProbeAcceptsArjAndSelfExtractorsOnly) {
  const std::string arjBytes = ReadFile(Fixtures() + "arj/songs.arj");
  struct Row {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  // The stub puts the archive at offset 40002, so opening has to search beyond the start of the
  // file. The truncated archive is accepted here and its damage shows up when unpacking. The ZIP
  // row places the ARJ bytes right after a 30-byte local header, and finding them there must not
  // be enough.
  const std::vector<Row> rows = {
      {"plain.arj", arjBytes, true},
      {"stub.exe", "MZ" + std::string(40000, '\x90') + arjBytes, true},
      {"truncated.arj", ReadFile(Fixtures() + "arj/truncated.arj"), true},
      {"songs.lzh", ReadFile(Fixtures() + "lzh/songs.lzh"), false},
      {"empty.arj", "", false},
      {"bad-crc.arj", std::string(arjBytes).replace(10, 1, "\x01"), false},
      {"stored.zip", "PK\x03\x04" + std::string(26, '\0') + arjBytes, false},
  };
  for (const Row& row : rows) {
    std::string path = scratch.Root() + row.name;
    WriteFile(path, row.bytes);
    HARC h = lib.Open(path);
    EXPECT_EQ(h != 0, row.accepted) << row.name;
    lib.Close(h);
  }
  EXPECT_EQ(lib.Open((scratch.Root() + "missing.arj")), 0u);
}

TEST_F(Unarj32j, DamagedArchiveGivesAnErrorAndKeepsWhatWasWhole) {
  std::string log;
  EXPECT_EQ(lib.Run(UnpackLine(Fixtures() + "arj/truncated.arj", scratch.Dest()), &log),
            ARCHIVER_ERROR_DAMAGED);
  EXPECT_NE(log.find("damaged archive"), std::string::npos) << log;
  Tree got = Digests(Snapshot(scratch.Dest()));
  EXPECT_EQ(got.count("曲集/第1曲.mid"), 1u) << log;
  EXPECT_EQ(got.count("nested.lzh"), 0u) << log;

  // A flipped data byte: arj's output fails the CRC check and is not moved.
  std::string bytes = ReadFile(Fixtures() + "arj/songs.arj");
  // XOR with 0x55 changes the byte whatever its value. The offset counts from the end and has to
  // fall in the data of nested.lzh, so a remade fixture must keep that member there.
  bytes[bytes.size() - 200] = static_cast<char>(bytes[bytes.size() - 200] ^ 0x55);
  WriteFile(scratch.Root() + "flipped.arj", bytes);
  Scratch second;
  EXPECT_EQ(lib.Run(UnpackLine(scratch.Root() + "flipped.arj", second.Dest()), &log), ARCHIVER_ERROR_DAMAGED);
  EXPECT_NE(log.find("damaged nested.lzh"), std::string::npos) << log;
  EXPECT_EQ(Digests(Snapshot(second.Dest())).count("nested.lzh"), 0u);
  EXPECT_EQ(Digests(Snapshot(second.Dest())).count("表/ソ.mid"), 1u);
}

TEST_F(Unarj32j, CommandErrors) {
  const std::string songs = "\"" + Fixtures() + "arj/songs.arj\"";
  std::string file = scratch.Root() + "file";
  // A regular file where a parent folder is needed makes "file/below/" impossible to create, even
  // for root, which gives the write error below.
  WriteFile(file, "x");
  struct Row {
    std::string line;
    int code;
  };
  const std::vector<Row> rows = {
      {"a -+ " + songs + " \"" + scratch.Root() + "\" a.mid", ARCHIVER_ERROR_NOT_SUPPORTED},
      {"q " + songs, ARCHIVER_ERROR_COMMAND},
      {UnpackLine(scratch.Root() + "missing.arj", scratch.Dest()), ARCHIVER_ERROR_NOT_FOUND},
      {UnpackLine(Fixtures() + "lzh/songs.lzh", scratch.Dest()), ARCHIVER_ERROR_DAMAGED},
      {UnpackLine(Fixtures() + "arj/songs.arj", file + "/below/"), ARCHIVER_ERROR_WRITE},
      {"t " + songs, ARCHIVER_OK},
  };
  for (const Row& row : rows) {
    std::string log;
    EXPECT_EQ(lib.Run(row.line, &log), row.code) << row.line << "\n" << log;
    EXPECT_FALSE(log.empty()) << row.line;
  }
  // Nothing was written by the refused commands, not even the private folder.
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())), Tree{});
}

}  // namespace
}  // namespace archiver_test
