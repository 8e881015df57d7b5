// UNLHA32.DLL called through its C entries, as the program calls it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {
namespace {

constexpr int64_t kStamp = 981173106;  // the time stamp of every fixture member

class Unlha32 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Level-0 and level-1 headers hold local time; the fixtures were made in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  const Library& lib = ::archiver_test::Unlha32();
  Scratch scratch;

  // Every member of the walk over `archive` matching `pattern`: name -> a
  // short description ("<dir>", or size and method).
  std::map<std::string, std::string> Walk(const std::string& archive, const char* pattern) {
    std::map<std::string, std::string> names;
    HARC h = lib.Open(archive);
    EXPECT_NE(h, 0u) << archive;
    if (h == 0) return names;
    ARCHIVER_MEMBER_INFO info{};
    for (int r = lib.First(h, pattern, &info); r == 0; r = lib.Next(h, &info)) {
      names[info.fileName] = (info.attributes & ARCHIVER_ATTR_DIRECTORY)
                                 ? "<dir>"
                                 : std::to_string(info.originalSize) + " " + info.method;
      EXPECT_EQ(info.mtime, kStamp) << info.fileName;
    }
    EXPECT_EQ(lib.Close(h), ARCHIVER_OK);
    return names;
  }
};

// Each archive holds the same tree: Shift-JIS names (one with the byte 0x5C
// inside a character), subfolders, an empty folder, a readme and a nested
// LZH, in every header level and method the archiver writes.
TEST_F(Unlha32, UnpacksEveryFixtureIntoExactlyItsFiles) {
  const Tree expected = ReadManifest(Fixtures() + "lzh/songs.manifest");
  for (const char* name : {"songs.lzh", "level0.lzh", "level1.lzh", "lh7.lzh", "sfx.exe"}) {
    SCOPED_TRACE(name);
    Scratch fresh;
    std::string log;
    EXPECT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/" + name, fresh.Dest()), &log), ARCHIVER_OK) << log;
    EXPECT_EQ(Digests(Snapshot(fresh.Dest())), expected);
    EXPECT_EQ(MTime(fresh.Dest() + "曲集/第1曲.mid"), kStamp);
    EXPECT_EQ(MTime(fresh.Dest() + "表/ソ.mid"), kStamp);
    EXPECT_EQ(MTime(fresh.Dest() + "空"), kStamp);
    EXPECT_NE(log.find("extracted 表/ソ.mid"), std::string::npos) << log;
  }
}

// UTF-8 only where a Unix archiver wrote valid UTF-8; a Shift-JIS "|" second
// byte in a folder entry is no link mark.
TEST_F(Unlha32, NamesAreCp932UnlessMarkedUtf8) {
  std::string log;
  ASSERT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/names.lzh", scratch.Dest()), &log), ARCHIVER_OK) << log;
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())),
            (Tree{{"ユニコード.mid", "a85d4d1e:5"},
                  {"譖ｲ.mid", "60db6d15:6"},  // the UTF-8 bytes of "曲.mid" read as CP932
                  {"ポ", "<dir>"},
                  {"ポ/ポ.mid", "8f0a49e1:5"}}));
}

TEST_F(Unlha32, NestedArchiveUnpacksInTurn) {
  ASSERT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/songs.lzh", scratch.Dest())), ARCHIVER_OK);
  std::string inner = scratch.Root() + "inner/";
  EXPECT_EQ(lib.Run(UnpackLine(scratch.Dest() + "nested.lzh", inner)), ARCHIVER_OK);
  EXPECT_EQ(Digests(Snapshot(inner)), ReadManifest(Fixtures() + "lzh/nested.manifest"));
}

TEST_F(Unlha32, DroppedPathsPutEveryFileIntoTheDestination) {
  ASSERT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/songs.lzh", scratch.Dest(), 0)), ARCHIVER_OK);
  Tree flat;
  for (const auto& [path, what] : ReadManifest(Fixtures() + "lzh/songs.manifest")) {
    if (what != "<dir>") flat[path.substr(path.rfind('/') + 1)] = what;
  }
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())), flat);
  // "e" drops them too.
  Scratch second;
  ASSERT_EQ(lib.Run("e \"" + Fixtures() + "lzh/level1.lzh\" \"" + second.Dest() + "\""), ARCHIVER_OK);
  EXPECT_EQ(Digests(Snapshot(second.Dest())), flat);
}

// Members named on the command line, directly or in a response file (one
// quoted name a line, CR LF), and -jx exclusions.
TEST_F(Unlha32, UnpacksOnlyTheNamedMembers) {
  const std::string arc = "\"" + Fixtures() + "lzh/songs.lzh\" \"" + scratch.Dest() + "\"";
  std::string list = scratch.Root() + "list.txt";
  WriteFile(list, "\"曲集/第1曲.mid\"\r\n\"*.txt\"\r\n");
  ASSERT_EQ(lib.Run("x -+ -x1 " + arc + " \"@" + list + "\" "), ARCHIVER_OK);
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())),
            (Tree{{"曲集", "<dir>"}, {"曲集/第1曲.mid", "3206575d:9626"}, {"読んでね.txt", "4a20c6b7:50"}}));

  Scratch second;
  const std::string arc2 = "\"" + Fixtures() + "lzh/songs.lzh\" \"" + second.Dest() + "\"";
  ASSERT_EQ(lib.Run("x -x0 \"-jx*.mid\" " + arc2), ARCHIVER_OK);
  EXPECT_EQ(Digests(Snapshot(second.Dest())),
            (Tree{{"nested.lzh", "98b325cf:257"}, {"読んでね.txt", "4a20c6b7:50"}}));

  std::string log;
  EXPECT_EQ(lib.Run("x " + arc2 + " nothing.mid", &log), ARCHIVER_ERROR_NO_MATCH);
  EXPECT_NE(log.find("nothing.mid"), std::string::npos) << log;
}

TEST_F(Unlha32, WalkListsEveryMemberAndFiltersByPattern) {
  const std::map<std::string, std::string> all = {
      {"曲集", "<dir>"},
      {"曲集/第1曲.mid", "9626 -lh5-"},
      {"曲集/第2曲.mid", "5626 -lh5-"},
      {"sub", "<dir>"},
      {"sub/deep", "<dir>"},
      {"sub/deep/c.mid", "2426 -lh5-"},
      {"空", "<dir>"},
      {"表", "<dir>"},
      {"表/ソ.mid", "1626 -lh5-"},
      {"読んでね.txt", "50 -lh0-"},
      {"nested.lzh", "257 -lh0-"},
  };
  EXPECT_EQ(Walk(Fixtures() + "lzh/songs.lzh", "*"), all);
  EXPECT_EQ(Walk(Fixtures() + "lzh/sfx.exe", nullptr), all);
  EXPECT_EQ(Walk(Fixtures() + "lzh/level1.lzh", "*.MID"),
            (std::map<std::string, std::string>{{"曲集/第1曲.mid", "9626 -lh6-"},
                                                {"曲集/第2曲.mid", "5626 -lh6-"},
                                                {"sub/deep/c.mid", "2426 -lh6-"},
                                                {"表/ソ.mid", "1626 -lh6-"}}));
}

// Handle 0 exactly for what is no LZH archive; a self-extractor is one.
TEST_F(Unlha32, ProbeAcceptsLzhAndSelfExtractorsOnly) {
  const std::string lzh = ReadFile(Fixtures() + "lzh/songs.lzh");
  const std::string level0 = ReadFile(Fixtures() + "lzh/level0.lzh");
  struct Row {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  const std::vector<Row> rows = {
      {"plain.lzh", lzh, true},
      {"stub.exe", "MZ" + std::string(200000, '\x90') + lzh, true},
      // A stub holding a header look-alike with nothing sound after it.
      {"decoy.exe", "MZ" + level0.substr(0, 29) + std::string(3000, '\x90') + lzh, true},
      {"empty.lzh", "", false},
      {"text.txt", "just some text, not an archive\n", false},
      {"stub-only.exe", "MZ" + std::string(5000, '\x90'), false},
      // A ZIP that stores an LZH: the LZH bytes are inside, but the file is no
      // self-extractor.
      {"stored.zip", "PK\x03\x04" + std::string(26, '\0') + lzh, false},
      {"cut-first-header.lzh", lzh.substr(0, 20), false},
  };
  for (const Row& row : rows) {
    std::string path = scratch.Root() + row.name;
    WriteFile(path, row.bytes);
    HARC h = lib.Open(path);
    EXPECT_EQ(h != 0, row.accepted) << row.name;
    // An accepted file gives the whole list, not a decoy member.
    ARCHIVER_MEMBER_INFO info{};
    int members = 0;
    for (int r = lib.First(h, "*", &info); h != 0 && r == 0; r = lib.Next(h, &info)) ++members;
    EXPECT_EQ(members, row.accepted ? 11 : 0) << row.name;
    lib.Close(h);
  }
  for (std::string path : {scratch.Root() + "missing.lzh", scratch.Root()}) {
    EXPECT_EQ(lib.Open(path), 0u) << path;
  }
  EXPECT_EQ(lib.Open((Fixtures() + "arj/songs.arj")), 0u);
  EXPECT_EQ(lib.Close(0), ARCHIVER_ERROR_HANDLE);
}

TEST_F(Unlha32, DamagedArchivesGiveAnErrorAndKeepWhatWasWhole) {
  std::string log;
  EXPECT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/truncated-data.lzh", scratch.Dest()), &log),
            ARCHIVER_ERROR_DAMAGED);
  EXPECT_NE(log.find("damaged"), std::string::npos) << log;
  // The member cut in two is not left half written.
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())),
            (Tree{{"曲集", "<dir>"}, {"曲集/第2曲.mid", "8169b9d9:5626"}}));

  Scratch second;
  EXPECT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/truncated-header.lzh", second.Dest()), &log),
            ARCHIVER_ERROR_DAMAGED);
  EXPECT_NE(log.find("damaged archive"), std::string::npos) << log;

  // A flipped byte inside one member's data: that member fails its check.
  std::string bytes = ReadFile(Fixtures() + "lzh/songs.lzh");
  bytes[1200] = static_cast<char>(bytes[1200] ^ 0x55);
  WriteFile(scratch.Root() + "flipped.lzh", bytes);
  Scratch third;
  EXPECT_EQ(lib.Run(UnpackLine(scratch.Root() + "flipped.lzh", third.Dest()), &log), ARCHIVER_ERROR_DAMAGED);
  EXPECT_EQ(Digests(Snapshot(third.Dest())).count("曲集/第1曲.mid"), 0u) << log;
  EXPECT_EQ(Digests(Snapshot(third.Dest())).count("sub/deep/c.mid"), 1u) << log;

  // A flipped byte in a stored (-lh0-) member: nothing but the CRC can
  // tell, and the member is still refused while the others come out.
  bytes = ReadFile(Fixtures() + "lzh/songs.lzh");
  const std::size_t stored = bytes.find("-lh0-");
  ASSERT_NE(stored, std::string::npos);
  const std::size_t header = stored - 2;  // level 2: the header's length comes first
  const std::size_t data =
      header + (static_cast<uint8_t>(bytes[header]) | static_cast<uint8_t>(bytes[header + 1]) << 8);
  ASSERT_LT(data + 10, bytes.size());
  bytes[data + 10] = static_cast<char>(bytes[data + 10] ^ 0x01);
  WriteFile(scratch.Root() + "stored.lzh", bytes);
  Scratch fourth;
  EXPECT_EQ(lib.Run(UnpackLine(scratch.Root() + "stored.lzh", fourth.Dest()), &log), ARCHIVER_ERROR_DAMAGED);
  const Tree got = Digests(Snapshot(fourth.Dest()));
  EXPECT_EQ(got.count("読んでね.txt"), 0u) << log;
  EXPECT_EQ(got.count("nested.lzh"), 1u) << log;
  EXPECT_EQ(got.count("曲集/第1曲.mid"), 1u) << log;
}

TEST_F(Unlha32, DamagedMemberNeverReplacesAGoodFile) {
  // The first song is the member cut in two; a good file of its name stays.
  ASSERT_EQ(mkdir(scratch.Dest().c_str(), 0755), 0);
  ASSERT_EQ(mkdir((scratch.Dest() + "曲集").c_str(), 0755), 0);
  WriteFile(scratch.Dest() + "曲集/第1曲.mid", "the good file");
  std::string log;
  EXPECT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/truncated-data.lzh", scratch.Dest()), &log),
            ARCHIVER_ERROR_DAMAGED);
  EXPECT_EQ(ReadFile(scratch.Dest() + "曲集/第1曲.mid"), "the good file") << log;
  const Tree got = Digests(Snapshot(scratch.Dest()));
  EXPECT_EQ(got.size(), 3u) << "nothing but the folder, the good file and the whole member";
}

// Folder entries named in the file-name field, empty names and a file
// where a folder of its name stands: only what cannot be written is
// refused, and every later member is still read.
TEST_F(Unlha32, ReadsPastHeadersOtherReadersTakeAndRefusesOnlyWhatCannotBeWritten) {
  const std::string archive = Fixtures() + "lzh/lenient.lzh";
  std::string log;
  EXPECT_EQ(lib.Run(UnpackLine(archive, scratch.Dest()), &log), ARCHIVER_ERROR_UNSAFE);
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())), (Tree{{"a.mid", "c74ab32a:6"},
                                                     {"dir1", "<dir>"},
                                                     {"dir1/b.mid", "2dc26de1:8"},
                                                     {"dir0", "<dir>"},
                                                     {"same", "<dir>"},
                                                     {"same/c.mid", "f31b7281:8"},
                                                     {"after.mid", "338533db:6"}}))
      << log;
  int refused = 0;
  for (std::size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1))
    ++refused;
  EXPECT_EQ(refused, 3) << log;  // two empty names and the file "same"
  EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
  const auto walk = Walk(archive, "*");
  EXPECT_EQ(walk.count("after.mid"), 1u);
  EXPECT_EQ(walk.count("dir1"), 1u);
}

TEST_F(Unlha32, LogEndsWithTheNumberOfFilesExtracted) {
  std::string log;
  ASSERT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/songs.lzh", scratch.Dest()), &log), ARCHIVER_OK);
  std::size_t files = 0;
  for (const auto& [name, what] : Digests(Snapshot(scratch.Dest()))) files += what == "<dir>" ? 0 : 1;
  EXPECT_GT(files, 3u);
  EXPECT_NE(log.find("\n" + std::to_string(files) + " file(s) extracted"), std::string::npos) << log;
  // A damaged archive says how many files were whole.
  Scratch second;
  EXPECT_EQ(lib.Run(UnpackLine(Fixtures() + "lzh/truncated-data.lzh", second.Dest()), &log),
            ARCHIVER_ERROR_DAMAGED);
  EXPECT_NE(log.find("1 file(s) extracted"), std::string::npos) << log;
}

TEST_F(Unlha32, CommandErrors) {
  const std::string songs = "\"" + Fixtures() + "lzh/songs.lzh\"";
  std::string log;
  struct Row {
    std::string line;
    int code;
  };
  std::string file = scratch.Root() + "file";
  WriteFile(file, "x");
  const std::vector<Row> rows = {
      {"a -+ " + songs + " \"" + scratch.Root() + "\" a.mid", ARCHIVER_ERROR_NOT_SUPPORTED},
      {"s " + songs + " \"" + scratch.Root() + "\"", ARCHIVER_ERROR_NOT_SUPPORTED},
      {"q " + songs, ARCHIVER_ERROR_COMMAND},
      {"", ARCHIVER_ERROR_COMMAND},
      {UnpackLine(scratch.Root() + "missing.lzh", scratch.Dest()), ARCHIVER_ERROR_NOT_FOUND},
      {UnpackLine(file, scratch.Dest()), ARCHIVER_ERROR_DAMAGED},
      {UnpackLine(Fixtures() + "lzh/songs.lzh", file + "/below/"), ARCHIVER_ERROR_WRITE},
      {"t " + songs, ARCHIVER_OK},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(lib.Run(row.line, &log), row.code) << row.line;
    EXPECT_FALSE(log.empty()) << row.line;
  }
  EXPECT_EQ(Digests(Snapshot(scratch.Dest())), Tree{});
}

// One stored (-lh0-) member with a level-0 header; `flip` spoils one byte
// of its data after its CRC was taken.
std::string StoredMember(const std::string& name, const std::string& data, bool flip = false) {
  auto le = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  std::string h = "-lh0-";
  le(h, static_cast<uint32_t>(data.size()), 4);
  le(h, static_cast<uint32_t>(data.size()), 4);
  le(h, 0x2A430000, 4);  // 2001-02-03 00:00 in MS-DOS form
  h += '\x20';
  h += '\0';  // level 0
  h += static_cast<char>(name.size());
  h += name;
  le(h, crc, 2);
  uint8_t sum = 0;
  for (unsigned char c : h) sum = static_cast<uint8_t>(sum + c);
  std::string member;
  member += static_cast<char>(h.size());
  member += static_cast<char>(sum);
  member += h + data;
  if (flip) member[member.size() - data.size() / 2] ^= 0x01;
  return member;
}

// An archive of `count` stored members of a few bytes each, 100 to a
// folder, with level-0 headers: quick to make at any size.
std::string ManySmallMembers(int count) {
  std::string archive;
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "s%03d\\p%06d.mid", i / 100, i);
    archive += StoredMember(name, "MThd" + std::to_string(i));
  }
  return archive + '\0';
}

// The regular files in the folders of `folder` (one level down).
std::size_t CountFiles(const std::string& folder) {
  std::size_t files = 0;
  DIR* top = opendir(folder.c_str());
  if (top == nullptr) return 0;
  while (dirent* sub = readdir(top)) {
    if (sub->d_name[0] == '.') continue;
    DIR* d = opendir((folder + sub->d_name).c_str());
    if (d == nullptr) continue;
    while (dirent* e = readdir(d)) files += e->d_type == DT_REG;
    closedir(d);
  }
  closedir(top);
  return files;
}

// A collection of 100,000 small files comes out whole, and listed;
// the budget that does stop a command is named in the lines the caller's
// buffer gets, after all the progress before it.
TEST_F(Unlha32, HundredThousandMembersUnpackWholeAndABudgetStopSaysWhich) {
  constexpr int kMembers = 100000;
  const std::string archive = scratch.Root() + "many.lzh";
  WriteFile(archive, ManySmallMembers(kMembers));

  std::string log;
  ASSERT_EQ(lib.Run(UnpackLine(archive, scratch.Dest()), &log), ARCHIVER_OK) << log;
  EXPECT_EQ(CountFiles(scratch.Dest()), static_cast<std::size_t>(kMembers));
  EXPECT_EQ(ReadFile(scratch.Dest() + "s999/p099999.mid"), "MThd99999");
  EXPECT_NE(log.find("100000 file(s) extracted"), std::string::npos) << log;

  HARC h = lib.Open(archive);
  ASSERT_NE(h, 0u);
  ARCHIVER_MEMBER_INFO info{};
  int listed = 0;
  for (int r = lib.First(h, "*", &info); r == 0; r = lib.Next(h, &info)) ++listed;
  EXPECT_EQ(listed, kMembers);
  EXPECT_EQ(lib.Close(h), ARCHIVER_OK);

  const struct {
    const char* switches;
    const char* line;
  } stops[] = {
      {"--max-members=5000", "stopped: more than 5000 members (budget)"},
      {"--max-seconds=0", "stopped: more than 0 seconds (budget)"},
  };
  for (const auto& stop : stops) {
    Scratch again;
    const std::string line =
        std::string("x -+ -x1 ") + stop.switches + " \"" + archive + "\" \"" + again.Dest() + "\" ";
    EXPECT_EQ(lib.Run(line, &log), ARCHIVER_ERROR_BUDGET) << stop.switches;
    EXPECT_NE(log.find(std::string(stop.line) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" file(s) extracted\n"), std::string::npos) << log;
  }
}

TEST_F(Unlha32, OutputBufferIsBoundedAndTerminated) {
  const std::string line = UnpackLine(Fixtures() + "lzh/songs.lzh", scratch.Dest());
  // No buffer at all, and one of 16 bytes (Run checks that nothing is
  // written past it and that it ends in a zero byte).
  EXPECT_EQ(lib.Run(line, nullptr, 0), ARCHIVER_OK);
  std::string out;
  EXPECT_EQ(lib.Run(line, &out, 16), ARCHIVER_OK);
  EXPECT_LT(out.size(), 16u);
}

// Songs are decoded on worker threads a few members ahead of the writing
// (in turn when members are named): whatever the core writes, keeps or
// passes over, and wherever it stops, every file holds its own member's
// bytes, a damaged member is told at its place, and the lines come in the
// archive's order. Members too big to be held (2 MiB) and too small to be
// worth a worker (100 bytes) come between.
TEST_F(Unlha32, SongsDecodedAheadComeOutWholeAndInOrder) {
  struct Song {
    std::string name;
    std::string data;
    bool damaged;
  };
  std::vector<Song> songs;
  std::string archive;
  for (int i = 0; i < 14; ++i) {
    const std::size_t size = i == 5 ? (2u << 20) : i == 8 ? 100 : 40000 + 13000 * static_cast<std::size_t>(i);
    std::string data(size, '\0');
    for (std::size_t b = 0; b < size; ++b) data[b] = static_cast<char>((b * (i + 3) + b / 977) & 0xFF);
    char name[16];
    std::snprintf(name, sizeof name, "m%02d.mid", i);
    songs.push_back({name, data, i == 3 || i == 11});
    archive += StoredMember(name, data, songs.back().damaged);
  }
  archive += '\0';
  const std::string path = scratch.Root() + "songs-ahead.lzh";
  WriteFile(path, archive);

  struct Row {
    const char* name;
    std::string switches;
    std::string members;                // names asked for
    std::vector<std::string> mine;      // files of the user's there before (kept with -n1)
    std::vector<std::string> expected;  // the files that come out
    int code;
    std::vector<std::string> lines;  // among the log's lines, in this order
  };
  const std::vector<Row> rows = {
      {"every member",
       "",
       "",
       {},
       {"m00", "m01", "m02", "m04", "m05", "m06", "m07", "m08", "m09", "m10", "m12", "m13"},
       ARCHIVER_ERROR_DAMAGED,
       {"extracted m02.mid", "damaged m03.mid: data cut short or checksum wrong", "extracted m04.mid",
        "extracted m10.mid", "damaged m11.mid: data cut short or checksum wrong", "extracted m13.mid",
        "12 file(s) extracted"}},
      {"some asked for",
       "",
       "\"m01.mid\" \"m06.mid\" \"m10.mid\" \"m13.mid\"",
       {},
       {"m01", "m06", "m10", "m13"},
       ARCHIVER_OK,
       {"extracted m01.mid", "extracted m06.mid", "4 file(s) extracted"}},
      {"files kept",
       "-n1 ",
       "",
       {"m02.mid", "m07.mid"},
       {"m00", "m01", "m04", "m05", "m06", "m08", "m09", "m10", "m12", "m13"},
       ARCHIVER_ERROR_DAMAGED,
       {"kept existing m02.mid", "damaged m03.mid: data cut short or checksum wrong", "kept existing m07.mid",
        "extracted m13.mid"}},
      {"the byte budget",
       "--max-bytes=600000 ",
       "",
       {},
       {"m00", "m01", "m02", "m04"},
       ARCHIVER_ERROR_DAMAGED,  // the damaged member's code came first
       {"extracted m04.mid", "stopped: more than 600000 bytes to write (budget)", "4 file(s) extracted"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scratch out;
    ASSERT_EQ(mkdir(out.Dest().c_str(), 0755), 0);
    for (const std::string& name : row.mine) WriteFile(out.Dest() + name, "mine");
    const std::string line =
        "x -+ -x1 " + row.switches + "\"" + path + "\" \"" + out.Dest() + "\" " + row.members;
    std::string log;
    EXPECT_EQ(lib.Run(line, &log), row.code) << log;
    std::size_t at = 0;
    for (const std::string& want : row.lines) {
      const std::size_t found = log.find(want + "\n", at);
      EXPECT_NE(found, std::string::npos) << "no line \"" << want << "\" (in this order) in\n" << log;
      if (found != std::string::npos) at = found;
    }
    Tree expected;
    for (const std::string& name : row.expected) {
      for (const Song& song : songs) {
        if (song.name == name + ".mid") expected[song.name] = song.data;
      }
    }
    for (const std::string& name : row.mine) expected[name] = "mine";
    EXPECT_EQ(Digests(Snapshot(out.Dest())), Digests(expected)) << log;
  }

  // The test command checks every member the same way.
  std::string log;
  EXPECT_EQ(lib.Run("t \"" + path + "\"", &log), ARCHIVER_ERROR_DAMAGED) << log;
  EXPECT_NE(log.find("ok m13.mid"), std::string::npos) << log;
  EXPECT_NE(log.find("damaged m11.mid"), std::string::npos) << log;

  // Cut inside the tenth song: the songs before it come out whole.
  Scratch cut;
  WriteFile(scratch.Root() + "cut.lzh", archive.substr(0, archive.find("m09.mid") + 30000));
  EXPECT_EQ(lib.Run(UnpackLine(scratch.Root() + "cut.lzh", cut.Dest()), &log), ARCHIVER_ERROR_DAMAGED);
  Tree before;
  for (const Song& song : songs) {
    if (song.name < "m09.mid" && !song.damaged) before[song.name] = song.data;
  }
  EXPECT_EQ(Digests(Snapshot(cut.Dest())), Digests(before)) << log;
}

}  // namespace
}  // namespace archiver_test
