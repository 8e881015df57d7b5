// The six libraries over libarchive, called through their C entries with
// the command lines that the program's drivers build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {
namespace {

const std::string kSong("MThd\0\0\0\6\0\1\0\1\1\340MTrk\0\0\0\4\0\377\57\0", 26);
const std::string kReadme = "Hello from the readme.\r\n";
const std::string kB = "second tune\n";
// The expected trees hold short contents as they are and long ones as a digest, the form that
// Notation gives: the 24 bytes of kReadme stay readable, these 3000 do not.
const std::string kLong = Digest(std::string(3000, 'm'));

// The ZIP holds no folder entries, as the Walk list of "zip/plain.zip" shows, so "sub" and
// "sub/deep" appear because the library creates the parents of its members.
const Tree kPlainTree = {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"},
                         {"sub/b.mid", kB},   {"sub/deep", "<dir>"},   {"sub/deep/long.mid", kLong}};
// Differs from kPlainTree by "empty", a folder without files, which has to come from a folder
// member of its own in the tar.
const Tree kTarTree = {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"},
                       {"sub/b.mid", kB},   {"sub/deep", "<dir>"},   {"sub/deep/long.mid", kLong},
                       {"empty", "<dir>"}};

// The command line a driver builds for an unpack into `dest`.
using LineFor = std::function<std::string(const std::string& archive, const std::string& dest)>;

// The folder d comes without a trailing slash; the builders add it inside the quotes. They do not
// double quotes in paths, so a path with a quote needs the quoted lambda of
// QuotesInTheArchivesPathNameOnlyThatArchive. For "/t/a.zip" and "/t/TEST" the result is -x
// "/t/a.zip" "/t/TEST/" with a trailing blank.
std::string ZipLine(const std::string& a, const std::string& d) {
  return "-x  \"" + a + "\" \"" + d + "/\" ";
}
std::string ZipJunkLine(const std::string& a, const std::string& d) {
  return "-x -j  \"" + a + "\" \"" + d + "/\" ";
}
// Names no compression, yet TarInEveryCompression unpacks .tgz, .taz and .tbz archives with it:
// the library has to recognise the compression from the archive.
std::string TarLine(const std::string& a, const std::string& d) {
  return "x --use-directory=1  -f \"" + a + "\" -o \"" + d + "/\" ";
}
std::string TgzLine(const std::string& a, const std::string& d) {
  return "x --use-directory=1 -z  -f \"" + a + "\" -o \"" + d + "/\" ";
}
std::string Bz2Line(const std::string& a, const std::string& d) {
  return "x --use-directory=1 -B  -f \"" + a + "\" -o \"" + d + "/\" ";
}
// The -u lets an existing file stay when it is not older than the member; a fresh destination is
// not affected by it.
std::string RarLine(const std::string& a, const std::string& d) {
  return "-x -u  \"" + a + "\" \"" + d + "/\" ";
}
std::string RarJunkLine(const std::string& a, const std::string& d) {
  return "-e -u  \"" + a + "\" \"" + d + "/\" ";
}

struct UnpackRow {
  const char* name;
  const Library& (*library)();
  LineFor line;
  const char* fixture;
  Tree expected;
};

// Each row unpacks into a TEST folder that does not exist yet, in a directory of its own, and the
// whole tree is compared: a missing file, an extra one and a wrong folder all fail. EXPECT keeps
// the loop going, so one bad row does not hide the rest.
TEST(Unpack, EveryFixtureGivesExactlyItsFiles) {
  const UnpackRow rows[] = {
      {"zip", Unzip32, ZipLine, "zip/plain.zip", kPlainTree},
      {"zip without folders",
       Unzip32,
       ZipJunkLine,
       "zip/plain.zip",
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"b.mid", kB}, {"long.mid", kLong}}},
      {"zip folder entries",
       Unzip32,
       ZipLine,
       "zip/folders.zip",
       {{"empty", "<dir>"}, {"sub", "<dir>"}, {"sub/b.mid", kB}}},
      {"zip Shift-JIS names",
       Unzip32,
       ZipLine,
       "zip/sjis.zip",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd sjis"}, {"ascii.txt", "plain"}}},
      {"zip UTF-8 names",
       Unzip32,
       ZipLine,
       "zip/utf8.zip",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd utf8"}}},
      {"zip from Windows, Shift-JIS and backslashes",
       Unzip32,
       ZipLine,
       "zip/sjis-dos.zip",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd dos"}, {"ソ.mid", "so"}}},
      {"zip without members", Unzip32, ZipLine, "zip/empty.zip", {}},
      {"lmzip", Lmzip32, ZipLine, "zip/plain.zip", kPlainTree},
      {"lmzip without folders",
       Lmzip32,
       ZipJunkLine,
       "zip/sjis.zip",
       {{"ソング.mid", "MThd sjis"}, {"ascii.txt", "plain"}}},
      {"tar", Tar32, TarLine, "tar/plain.tar", kTarTree},
      {"tgz", Tar32, TgzLine, "tar/plain.tgz", kTarTree},
      {"tgz of ./", Tar32, TgzLine, "tar/dotslash.tgz", kTarTree},
      {"taz", Tar32, TgzLine, "tar/plain.taz", kTarTree},
      {"tar.bz2", Tar32, Bz2Line, "tar/plain.tar.bz2", kTarTree},
      {"tar without folders",
       Tar32,
       [](const std::string& a, const std::string& d) {
         // With --use-directory=0 the folder members leave nothing behind: "empty", which kTarTree
         // has, is absent from the expected tree.
         return "x --use-directory=0 -z  -f \"" + a + "\" -o \"" + d + "/\" ";
       },
       "tar/plain.tgz",
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"b.mid", kB}, {"long.mid", kLong}}},
      {"single gz", Tar32, TgzLine, "tar/song.mid.gz", {{"song.mid", kSong}}},
      {"single bz2", Tar32, Bz2Line, "tar/readme.txt.bz2", {{"readme.txt", kReadme}}},
      {"single Z", Tar32, TgzLine, "tar/long.mid.Z", {{"long.mid", kLong}}},
      {"cab",
       Cab32,
       ZipLine,
       "cab/plain.cab",
       {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"}, {"sub/b.mid", kB}}},
      {"cab mszip",
       Cab32,
       ZipLine,
       "cab/mszip.cab",
       {{"song.mid", kSong}, {"sub", "<dir>"}, {"sub/deep", "<dir>"}, {"sub/deep/long.mid", kLong}}},
      {"cab Shift-JIS names",
       Cab32,
       ZipLine,
       "cab/sjis.cab",
       {{"曲", "<dir>"}, {"曲/ソング.mid", "MThd sjis"}, {"曲/utf8.mid", "MThd utf8"}}},
      {"rar 4",
       Unrar32,
       RarLine,
       "rar/rar.rar",
       {{"test.txt", "test text document\r\n"},
        {"testlink", "-> test.txt"},
        {"testdir", "<dir>"},
        {"testdir/test.txt", "test text document\r\n"},
        {"testemptydir", "<dir>"}}},
      {"rar 4 compressed",
       Unrar32,
       RarLine,
       "rar/rar_compress_normal.rar",
       {{"LibarchiveAddingTest.html", "5e05a663:20111"},
        {"testdir", "<dir>"},
        {"testdir/LibarchiveAddingTest.html", "5e05a663:20111"},
        {"testdir/test.txt", "test text document\r\n"},
        {"testemptydir", "<dir>"},
        {"testlink", "-> LibarchiveAddingTest.html"}}},
      {"rar 4 without folders",
       Unrar32,
       RarJunkLine,
       "rar/rar_windows.rar",
       {{"test.txt", "test text file\r\n"}, {"testshortcut.lnk", "5b5cd737:441"}}},
      {"rar 4 self-extracting",
       Unrar32,
       RarLine,
       "rar/rar_sfx.exe",
       {{"test.txt", "test text file\r\n"},
        {"testdir", "<dir>"},
        {"testdir/test.txt", "test text file\r\n"},
        {"testemptydir", "<dir>"},
        {"testshortcut.lnk", "5b5cd737:441"}}},
      {"rar 4 unicode names",
       Unrar32,
       RarLine,
       "rar/rar_unicode.rar",
       {{"abcdefghijklmnopqrsテスト.txt", "aaaaaaaaaaaaaaa\n"},
        {"表だよ", "<dir>"},
        {"表だよ/ファイル", "-> 漢字長いファイル名long-filename-in-漢字.txt"},
        {"表だよ/新しいフォルダ", "<dir>"},
        {"表だよ/新しいフォルダ/新規テキスト ドキュメント.txt", ""},
        {"表だよ/漢字長いファイル名long-filename-in-漢字.txt", "kanji"}}},
      {"rar 4 CP932 names without the Unicode flag",
       Unrar32,
       RarLine,
       "rar/sjis4.rar",
       {{"ソフト", "<dir>"},
        {"ソフト/曲.mid", "MThd cp932 win"},
        {"表示.mid", "MThd cp932 dos"},
        {"plain.txt", "ascii"}}},
      {"rar 5 stored",
       Unrar32,
       RarLine,
       "rar/rar5_stored.rar",
       {{"helloworld.txt", "hello libarchive test suite!\n"}}},
      {"rar 5 compressed", Unrar32, RarLine, "rar/rar5_compressed.rar", {{"test.bin", "7cca70cd:1200"}}},
      {"rar 5 several files",
       Unrar32,
       RarLine,
       "rar/rar5_multiple_files.rar",
       {{"test1.bin", "7e13b2c6:4096"},
        {"test2.bin", "f166afcb:4096"},
        {"test3.bin", "9fb123d9:4096"},
        {"test4.bin", "10c43ed4:4096"}}},
      {"rar 5 links inside",
       Unrar32,
       RarLine,
       "rar/rar5_symlink.rar",
       {{"dir", "<dir>"}, {"dirlink", "-> dir"}, {"file.txt", "1234\n"}, {"symlink.txt", "-> file.txt"}}},
  };
  for (const UnpackRow& row : rows) {
    TempDir dir;
    std::string output;
    int code = row.library().Run(row.line(Fixture(row.fixture), dir / "TEST"), &output);
    EXPECT_EQ(code, ARCHIVER_OK) << row.name << "\n" << output;
    Tree got = Notation(Snapshot(dir / "TEST"));
    EXPECT_EQ(got, row.expected) << row.name << " gave\n" << Show(got) << "log:\n" << output;
  }
}

// The third row checks a folder: writing "long.mid" into "sub/deep" changes the folder's own time,
// so the library must set that time after the folder's contents are in place. The even second 06
// suits ZIP and CAB, whose DOS times count in steps of two seconds.
TEST(Unpack, KeepsTimestamps) {
  const struct {
    const Library& (*library)();
    LineFor line;
    const char* fixture;
    const char* member;
  } rows[] = {{Unzip32, ZipLine, "zip/plain.zip", "sub/deep/long.mid"},
              {Tar32, TgzLine, "tar/plain.tgz", "sub/deep/long.mid"},
              {Tar32, TgzLine, "tar/plain.tgz", "sub/deep"},
              {Cab32, ZipLine, "cab/plain.cab", "sub/b.mid"}};
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_EQ(row.library().Run(row.line(Fixture(row.fixture), dir / "TEST")), ARCHIVER_OK) << row.fixture;
    struct stat st;
    ASSERT_EQ(lstat((dir / "TEST/" + row.member).c_str(), &st), 0) << row.member;
    // 2024-01-02 03:04:06 UTC; CAB stores local time without a zone, read as UTC here.
    EXPECT_EQ(st.st_mtime, 1704164646) << row.fixture << " " << row.member;
  }
}

// Names from the response file and from the line itself add up: two quoted lines ending in CR LF
// plus "readme.txt" give three files. "sub/b.mid" is not named and must stay out, while "sub" and
// "sub/deep" are made as parents.
TEST(Unpack, NamedMembersAndResponseFiles) {
  TempDir dir;
  WriteFile(dir / "list.txt", "\"song.mid\"\r\n\"sub/deep/long.mid\"\r\n");
  std::string line = "-x  \"" + Fixture("zip/plain.zip") + "\" \"" + (dir / "TEST") + "/\" \"@" +
                     (dir / "list.txt") + "\" \"readme.txt\" ";
  EXPECT_EQ(Unzip32().Run(line), ARCHIVER_OK);
  EXPECT_EQ(Notation(Snapshot(dir / "TEST")), (Tree{{"song.mid", kSong},
                                                    {"readme.txt", kReadme},
                                                    {"sub", "<dir>"},
                                                    {"sub/deep", "<dir>"},
                                                    {"sub/deep/long.mid", kLong}}));
  // A selection that matches no member is an error with a code of its own, not an empty success.
  std::string output;
  EXPECT_EQ(
      Unzip32().Run("-x  \"" + Fixture("zip/plain.zip") + "\" \"" + (dir / "T2") + "/\" \"nothere.mid\" ",
                    &output),
      ARCHIVER_ERROR_NO_MATCH)
      << output;
}

// Covers the rules for an existing file: ZIP keeps it unless -o is given, RAR with -u replaces
// just an older one, RAR without -u replaces it. Keeping a file still returns ARCHIVER_OK, so the
// contents have to be read back to tell the cases apart.
TEST(Unpack, OverwritesOnlyWhenAsked) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "TEST").c_str(), 0755), 0);
  WriteFile(dir / "TEST/song.mid", "old");
  EXPECT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "TEST")), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "TEST/song.mid"), "old") << "without -o an existing file stays";
  EXPECT_EQ(Unzip32().Run("-x -o  \"" + Fixture("zip/plain.zip") + "\" \"" + (dir / "TEST") + "/\" "),
            ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "TEST/song.mid"), kSong);

  // RAR's -u replaces only files older than the member.
  ASSERT_EQ(mkdir((dir / "RAR").c_str(), 0755), 0);
  WriteFile(dir / "RAR/test.txt", "newer file");
  WriteFile(dir / "RAR/helloworld.txt", "older file");
  // utimensat takes the access time first and the modification time second; the second one makes
  // the file older than its member.
  struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "RAR/helloworld.txt").c_str(), old, 0), 0);
  EXPECT_EQ(Unrar32().Run(RarLine(Fixture("rar/rar.rar"), dir / "RAR")), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "RAR/test.txt"), "newer file");
  EXPECT_EQ(Unrar32().Run(RarLine(Fixture("rar/rar5_stored.rar"), dir / "RAR")), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "RAR/helloworld.txt"), "hello libarchive test suite!\n");
  EXPECT_EQ(Unrar32().Run("-x  \"" + Fixture("rar/rar.rar") + "\" \"" + (dir / "RAR") + "/\" "), ARCHIVER_OK);
  EXPECT_EQ(ReadFile(dir / "RAR/test.txt"), "test text document\r\n") << "without -u every file is replaced";
}

// ---------------------------------------------------------------------------
// Hostile archives (the contract over every library is
// tests/platform/archivers/contract).

// A path holding quotes, written as the drivers write it (each quote inside
// doubled), names exactly that one archive. Read without the escape, the
// same line would unpack the decoy "x" into the victim folder.
TEST(Hostile, QuotesInTheArchivesPathNameOnlyThatArchive) {
  // Doubles each quote and wraps the result in quotes: a"b becomes "a""b".
  auto quoted = [](const std::string& text) {
    std::string word = "\"";
    for (char c : text) word += c == '"' ? std::string("\"\"") : std::string(1, c);
    return word + "\"";
  };
  const struct {
    const char* name;
    const Library& (*library)();
    const char* form;  // %A the quoted archive, %D the quoted folder
    const char* fixture;
  } rows[] = {
      {"zip", Unzip32, "-x  %A %D ", "zip/plain.zip"},
      {"tar", Tar32, "x --use-directory=1 -z  -f %A -o %D ", "tar/plain.tgz"},
      {"cab", Cab32, "-x  %A %D ", "cab/plain.cab"},
      {"rar", Unrar32, "-x -u  %A %D ", "rar/rar.rar"},
  };
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "victim").c_str(), 0755), 0);
    WriteFile(dir / "victim/file.txt", "victim");
    const Tree victim = Snapshot(dir / "victim");
    const std::string archive = ReadFile(Fixture(row.fixture));
    WriteFile(dir / "x", archive);  // the decoy
    // Besides the quotes: blanks, a tab, "*", "@", a line break and bytes
    // that are not UTF-8 (CP932 表, whose second byte is 0x5C, and 0xFF).
    const std::string folder = dir / ("x\" \"" + dir / "victim/\" \"*\" \"/@\t\n\x95\x5C\xff");
    // The name contains slashes, so it stands for several nested folders, the first of them named
    // x" ". The error_code form reports a failure through ASSERT_FALSE, where the other overload
    // would throw.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    ASSERT_FALSE(made) << made.message();
    const std::string path = folder + "/y\".arc";
    WriteFile(path, archive);

    // %A is replaced first, and %D is then searched in the text that already holds the archive's
    // path, so that path must not contain "%D".
    auto line = [&](const std::string& from, const std::string& dest) {
      std::string text = row.form;
      text.replace(text.find("%A"), 2, quoted(from));
      text.replace(text.find("%D"), 2, quoted(dest + "/"));
      return text;
    };
    // The fixture unpacked from its plain path is the reference, which spares a table of expected
    // contents. The same line form serves both runs, so they differ in their paths alone.
    ASSERT_EQ(row.library().Run(line(Fixture(row.fixture), dir / "expected")), ARCHIVER_OK) << row.name;
    std::string output;
    EXPECT_EQ(row.library().Run(line(path, dir / "TEST"), &output), ARCHIVER_OK) << row.name << "\n"
                                                                                 << output;
    EXPECT_EQ(Snapshot(dir / "victim"), victim) << row.name << "\n" << output;
    EXPECT_EQ(Snapshot(dir / "TEST"), Snapshot(dir / "expected")) << row.name << "\n" << output;
    // Two empty trees would also be equal, so this makes sure that something was unpacked.
    EXPECT_FALSE(Snapshot(dir / "TEST").empty()) << row.name;
  }
}

// ---------------------------------------------------------------------------
// Damaged input, missing files, unwritable destinations and the budget.

TEST(Faults, DamagedAndMissingArchivesGiveCodes) {
  // An archive of another format counts as damaged, as "tgz given to unzip" and "zip given to tar"
  // show; the rows whose file does not exist expect ARCHIVER_ERROR_NOT_FOUND instead.
  const struct {
    const char* name;
    const Library& (*library)();
    LineFor line;
    const char* fixture;
    int code;
  } rows[] = {
      {"truncated zip", Unzip32, ZipLine, "zip/truncated.zip", ARCHIVER_ERROR_DAMAGED},
      {"zip without its directory", Unzip32, ZipLine, "zip/cut-directory.zip", ARCHIVER_ERROR_DAMAGED},
      {"not a zip", Unzip32, ZipLine, "zip/notzip.zip", ARCHIVER_ERROR_DAMAGED},
      {"tgz given to unzip", Unzip32, ZipLine, "tar/plain.tgz", ARCHIVER_ERROR_DAMAGED},
      {"truncated tgz", Tar32, TgzLine, "tar/truncated.tgz", ARCHIVER_ERROR_DAMAGED},
      {"zip given to tar", Tar32, TarLine, "zip/plain.zip", ARCHIVER_ERROR_DAMAGED},
      {"truncated cab", Cab32, ZipLine, "cab/truncated.cab", ARCHIVER_ERROR_DAMAGED},
      {"damaged rar", Unrar32, RarLine, "rar/rar_invalid1.rar", ARCHIVER_ERROR_DAMAGED},
      {"rar 5 header asking for 2^64 bytes", Unrar32, RarLine, "rar/found-rar5-huge-allocation.rar",
       ARCHIVER_ERROR_DAMAGED},
      {"missing zip", Unzip32, ZipLine, "zip/missing.zip", ARCHIVER_ERROR_NOT_FOUND},
      {"missing tar", Tar32, TarLine, "tar/missing.tar", ARCHIVER_ERROR_NOT_FOUND},
      {"missing rar", Unrar32, RarLine, "rar/missing.rar", ARCHIVER_ERROR_NOT_FOUND},
  };
  for (const auto& row : rows) {
    TempDir dir;
    std::string output;
    EXPECT_EQ(row.library().Run(row.line(Fixture(row.fixture), dir / "TEST"), &output), row.code) << row.name;
    EXPECT_FALSE(output.empty()) << row.name;
  }
}

// One encrypted member must not stop the run: the other two files are expected on disk, while the
// code still tells the caller that something was left out.
TEST(Faults, EncryptedMembersAreSkipped) {
  TempDir dir;
  std::string output;
  EXPECT_EQ(Unzip32().Run(ZipLine(Fixture("zip/encrypted.zip"), dir / "TEST"), &output),
            ARCHIVER_ERROR_ENCRYPTED)
      << output;
  EXPECT_NE(output.find("skipped secret.mid: encrypted"), std::string::npos) << output;
  EXPECT_EQ(Snapshot(dir / "TEST"), (Tree{{"ok.txt", "fine"}, {"after.txt", "still extracted"}}));
}

TEST(Faults, UnwritableDestinationGivesWriteError) {
  TempDir dir;
  // A regular file in the place of a parent folder makes creating TEST fail for every user, root
  // included, which permission bits would not do.
  WriteFile(dir / "file", "a file where a folder should be");
  std::string output;
  EXPECT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "file/TEST"), &output),
            ARCHIVER_ERROR_WRITE)
      << output;
  EXPECT_EQ(Tar32().Run(TgzLine(Fixture("tar/plain.tgz"), dir / "file/TEST"), &output), ARCHIVER_ERROR_WRITE);
}

TEST(Faults, FullDiskGivesWriteError) {
  // A file size limit makes writes fail as on a full disk.
  TempDir dir;
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
  // signal ignored, the write fails with an error that the library can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Just the soft limit drops to 1000 bytes; with the hard limit kept, the old value can be set
  // again. The members of 26, 24 and 12 bytes still fit, "long.mid" with its 3000 does not.
  struct rlimit small = {1000, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string output;
  int zip = Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "Z"), &output);
  std::string zipLog = output;
  int tar = Tar32().Run(TgzLine(Fixture("tar/plain.tgz"), dir / "T"), &output);
  // The limit holds for every file this process writes, so it is lifted before the checks, which
  // may print. That is why both codes and the first log are kept in variables until here.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(zip, ARCHIVER_ERROR_WRITE) << zipLog;
  EXPECT_EQ(tar, ARCHIVER_ERROR_WRITE) << output;
  EXPECT_EQ(access((dir / "Z/sub/deep/long.mid").c_str(), F_OK), -1) << "a half-written file is removed";
}

// Runs `body` in a child process with a tmpfs of `size` mounted at
// `folder` (a mount namespace of its own), and returns what it said, or
// "skip: ..." when the system does not let the test mount.
std::string OnSmallFileSystem(const std::string& folder, const char* size,
                              const std::function<std::string()>& body) {
  // The child has its own copy of the memory, so a failed EXPECT inside it would go unseen by the
  // parent's test; the pipe brings its verdict back as text instead.
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string said;
    // The order matters: first a namespace of its own, then private mounts, then the tmpfs. With
    // mounts still shared, the tmpfs could spread to the parent's namespace.
    if (unshare(CLONE_NEWNS) != 0) {
      said = "skip: cannot create a mount namespace";
    } else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      said = "skip: mounts not private";
    } else if (mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      said = "skip: cannot mount a tmpfs";
    } else {
      said = body();
    }
    ssize_t put = write(fds[1], said.data(), said.size());
    // Leaves at once: returning would run the remaining tests a second time in the child, and exit
    // would flush stdio buffers inherited from the parent.
    _exit(put == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  // Reading ends when all write ends are closed, so the parent gives up its own before the loop.
  close(fds[1]);
  std::string said;
  char buffer[4096];
  // Read to the end before waitpid: a long report can fill the pipe, and a child blocked in write
  // would not exit while the parent waits for it.
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return said;
}

TEST(Faults, FullFileSystemGivesWriteErrorAndKeepsOnlyWholeFiles) {
  // Three members of 9 MiB each onto a 20 MiB file system: two fit, the
  // third fails part way.
  const struct {
    const char* name;
    const Library& (*library)();
    LineFor line;
    const char* fixture;
  } rows[] = {
      {"zip", Unzip32, ZipLine, "zip/big3.zip"},
      {"tgz", Tar32, TgzLine, "tar/big3.tgz"},
  };
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "small").c_str(), 0755), 0);
    // The body looks at the files itself, since the tmpfs lives in the child's mount namespace and
    // is gone once the child has ended.
    std::string said = OnSmallFileSystem(dir / "small", "20m", [&]() -> std::string {
      std::string output;
      int code = row.library().Run(row.line(Fixture(row.fixture), dir / "small/TEST"), &output);
      if (code != ARCHIVER_ERROR_WRITE) return "code " + std::to_string(code) + "\n" + output;
      if (output.find("2 file(s) extracted") == std::string::npos) return "summary wrong:\n" + output;
      Tree got = Snapshot(dir / "small/TEST");
      // 9 << 20 is 9437184 bytes. Contents are compared as digests, so a failure prints a few
      // characters per file and not megabytes.
      const std::string whole = Digest(std::string(9 << 20, 'm'));
      Tree expected = {{"big1.mid", whole}, {"big2.mid", whole}};
      Tree digested;
      for (const auto& [name, content] : got) digested[name] = Digest(content);
      if (digested != expected) return "left on disk:\n" + Show(digested);
      return "ok";
    });
    // "skip: " at position 0 means that the mount was not possible; GTEST_SKIP returns, so later
    // rows are not tried either.
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said << " (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(said, "ok") << row.name;
  }
}

// The gzip CRC stands after the data, so the damage is known when the whole member has been read,
// and the old file must survive until then. The RAR line has no -u: with it the newer file would
// be kept anyway and the row would prove nothing.
TEST(Faults, DamagedMemberNeverReplacesAGoodFile) {
  const struct {
    const char* name;
    const Library& (*library)();
    LineFor line;
    const char* fixture;
    const char* member;
  } rows[] = {
      {"single gz with a wrong CRC", Tar32, TgzLine, "tar/bad-crc.mid.gz", "bad-crc.mid"},
      {"rar 5 cut inside its first member", Unrar32,
       [](const std::string& a, const std::string& d) { return "-x  \"" + a + "\" \"" + d + "/\" "; },
       "rar/rar5-cut-10.rar", "test1.bin"},
  };
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "TEST").c_str(), 0755), 0);
    WriteFile(dir / "TEST/" + row.member, "the good file");
    std::string output;
    EXPECT_EQ(row.library().Run(row.line(Fixture(row.fixture), dir / "TEST"), &output),
              ARCHIVER_ERROR_DAMAGED)
        << row.name << "\n"
        << output;
    // Comparing the whole folder also catches a partial or temporary file left beside the good
    // one.
    EXPECT_EQ(Snapshot(dir / "TEST"), (Tree{{row.member, "the good file"}})) << row.name << "\n" << output;
  }
}

TEST(Faults, OutputBufferSizes) {
  TempDir dir;
  std::string output;
  // 8192 has to come last, because the check after the loop reads the output of the last run, and
  // the smaller buffers have no room for that message. Each size gets a folder of its own, so no
  // run finds files of an earlier one.
  for (uint32_t size : {0u, 1u, 2u, 7u, 8192u}) {
    EXPECT_EQ(
        Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / ("S" + std::to_string(size))), &output, size),
        ARCHIVER_OK);
    // One byte goes to the closing NUL, so 7 allows 6 characters and 1 allows none. Zero is
    // treated apart, because 0 - 1 in uint32_t would wrap to 4294967295.
    EXPECT_LE(output.size(), size == 0 ? 0 : size - 1);
  }
  EXPECT_NE(output.find("extracted song.mid"), std::string::npos) << output;
}

// ---------------------------------------------------------------------------
// Walks and probes.

TEST(Walk, ListsEveryMember) {
  const struct {
    const char* name;
    const Library& (*library)();
    const char* fixture;
    const char* pattern;
    std::vector<std::string> members;
  } rows[] = {
      {"zip", Unzip32, "zip/plain.zip", "*", {"song.mid", "readme.txt", "sub/b.mid", "sub/deep/long.mid"}},
      {"zip through ZIP32J", Zip32j, "zip/folders.zip", "", {"empty", "sub", "sub/b.mid"}},
      {"zip through LMZIP32", Lmzip32, "zip/sjis.zip", nullptr, {"曲/ソング.mid", "ascii.txt"}},
      {"zip pattern", Unzip32, "zip/plain.zip", "*.MID", {"song.mid", "sub/b.mid", "sub/deep/long.mid"}},
      {"zip without members", Unzip32, "zip/empty.zip", "*", {}},
      {"zip folder pattern", Unzip32, "zip/plain.zip", "sub/*", {"sub/b.mid", "sub/deep/long.mid"}},
      {"tgz",
       Tar32,
       "tar/plain.tgz",
       "*",
       {"song.mid", "readme.txt", "sub", "sub/b.mid", "sub/deep", "sub/deep/long.mid", "empty"}},
      {"tar.bz2", Tar32, "tar/plain.tar.bz2", "*.txt", {"readme.txt"}},
      {"single gz", Tar32, "tar/song.mid.gz", "*", {"song.mid"}},
      {"single Z", Tar32, "tar/long.mid.Z", "*", {"long.mid"}},
      {"cab", Cab32, "cab/plain.cab", "*", {"song.mid", "readme.txt", "sub/b.mid"}},
      {"cab Shift-JIS", Cab32, "cab/sjis.cab", "*", {"曲/ソング.mid", "曲/utf8.mid"}},
      {"rar 4",
       Unrar32,
       "rar/rar.rar",
       "*",
       {"test.txt", "testlink", "testdir/test.txt", "testdir", "testemptydir"}},
      {"rar 4 CP932 names",
       Unrar32,
       "rar/sjis4.rar",
       "*",
       {"ソフト", "ソフト/曲.mid", "表示.mid", "plain.txt"}},
      {"rar 5",
       Unrar32,
       "rar/rar5_multiple_files.rar",
       "*",
       {"test1.bin", "test2.bin", "test3.bin", "test4.bin"}},
      {"rar sfx", Unrar32, "rar/rar_sfx.exe", "*.txt", {"test.txt", "testdir/test.txt"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.library().Walk(Fixture(row.fixture), row.pattern ? row.pattern : nullptr), row.members)
        << row.name;
  }
}

// One handle serves several searches: First starts a new one even after Next has returned
// ARCHIVER_FIND_END. "b.mid" finds "sub/b.mid", so a pattern without a folder also matches a
// member inside one. After Close the handle must give an error code, not a member.
TEST(Walk, MemberRecordSaysWhatTheMemberIs) {
  const Library& zip = Unzip32();
  HARC h = zip.Open(Fixture("zip/folders.zip"));
  ASSERT_NE(h, 0u);
  ARCHIVER_MEMBER_INFO info;
  ASSERT_EQ(zip.First(h, "empty", &info), 0);
  EXPECT_STREQ(info.fileName, "empty");
  EXPECT_EQ(info.attributes & ARCHIVER_ATTR_DIRECTORY, ARCHIVER_ATTR_DIRECTORY);
  EXPECT_EQ(zip.Next(h, &info), ARCHIVER_FIND_END);
  ASSERT_EQ(zip.First(h, "b.mid", &info), 0);
  EXPECT_EQ(info.originalSize, kB.size());
  EXPECT_EQ(info.attributes, 0u);
  EXPECT_EQ(info.mtime, 1704164646);
  EXPECT_STREQ(info.method, "store");
  EXPECT_EQ(zip.Close(h), ARCHIVER_OK);
  EXPECT_EQ(zip.First(h, "*", &info), ARCHIVER_ERROR_HANDLE) << "a closed handle is refused";
  EXPECT_EQ(zip.Close(0), ARCHIVER_ERROR_HANDLE);

  const Library& rar = Unrar32();
  h = rar.Open(Fixture("rar/rar.rar"));
  ASSERT_NE(h, 0u);
  ASSERT_EQ(rar.First(h, "testlink", &info), 0);
  EXPECT_EQ(info.attributes, ARCHIVER_ATTR_SYMLINK);
  EXPECT_EQ(rar.Close(h), ARCHIVER_OK);
}

// Open doubles as the probe for a format: a handle other than 0 means accepted and has to be
// closed again, while 0 covers a foreign format as well as a missing file. "zip/notzip.zip" is
// refused by Unzip32, so the extension does not decide.
TEST(Probe, HandleZeroExactlyForOtherFormats) {
  const struct {
    const Library& (*library)();
    const char* fixture;
    bool accepted;
  } rows[] = {
      {Unzip32, "zip/plain.zip", true},   {Unzip32, "zip/utf8.zip", true},
      {Unzip32, "tar/plain.tgz", false},  {Unzip32, "cab/plain.cab", false},
      {Unzip32, "zip/notzip.zip", false}, {Unzip32, "zip/missing.zip", false},
      {Zip32j, "zip/plain.zip", true},    {Zip32j, "rar/rar.rar", false},
      {Lmzip32, "zip/plain.zip", true},   {Lmzip32, "tar/plain.tar", false},
      {Cab32, "cab/plain.cab", true},     {Cab32, "cab/mszip.cab", true},
      {Cab32, "zip/plain.zip", false},    {Cab32, "tar/plain.tar", false},
      {Tar32, "tar/plain.tar", true},     {Tar32, "tar/plain.tgz", true},
      {Tar32, "tar/plain.taz", true},     {Tar32, "tar/plain.tar.bz2", true},
      {Tar32, "tar/song.mid.gz", true},   {Tar32, "zip/plain.zip", false},
      {Tar32, "zip/notzip.zip", false},   {Tar32, "cab/plain.cab", false},
      {Unrar32, "rar/rar.rar", true},     {Unrar32, "rar/rar5_stored.rar", true},
      {Unrar32, "rar/rar_sfx.exe", true}, {Unrar32, "zip/plain.zip", false},
      {Unrar32, "tar/plain.tgz", false},  {Unrar32, "rar/missing.rar", false},
  };
  for (const auto& row : rows) {
    HARC h = row.library().Open(Fixture(row.fixture));
    EXPECT_EQ(h != 0, row.accepted) << row.fixture;
    if (h != 0) {
      EXPECT_EQ(row.library().Close(h), ARCHIVER_OK);
    }
  }
}

TEST(Probe, TarGetArchiveType) {
  // The entry is looked up by name, so nothing but this cast fixes its signature, and a null
  // result must be caught before the call.
  auto type = reinterpret_cast<ARCHIVER_GET_TYPE_PROC>(Tar32().Entry("TarGetArchiveType"));
  ASSERT_NE(type, nullptr);
  // Tar archives are 1 plain, 2 with gzip, 3 with compress and 6 with bzip2; single files are 4, 5
  // and 7 for the same three compressions. Foreign files, a missing file and a null path give 0.
  const struct {
    const char* fixture;
    int type;
  } rows[] = {{"tar/plain.tar", 1},      {"tar/plain.tgz", 2},  {"tar/plain.taz", 3},
              {"tar/song.mid.gz", 4},    {"tar/long.mid.Z", 5}, {"tar/plain.tar.bz2", 6},
              {"tar/readme.txt.bz2", 7}, {"zip/plain.zip", 0},  {"zip/notzip.zip", 0},
              {"rar/rar.rar", 0},        {"tar/missing.tgz", 0}};
  for (const auto& row : rows) EXPECT_EQ(type(Fixture(row.fixture).c_str()), row.type) << row.fixture;
  EXPECT_EQ(type(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Packing, removing, and the commands that are not supported.

TEST(Pack, ZipWrittenAndReadBack) {
  // Follows one archive through adding, replacing, removing and unpacking. Each step builds on the
  // member list left by the one before, which is why these runs use ASSERT.
  TempDir dir;
  ASSERT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "src")), ARCHIVER_OK);
  std::string archive = dir / "new.zip";
  WriteFile(archive, ReadFile(Fixture("zip/empty.zip")));  // packing starts from a ZIP without members
  std::string output;
  ASSERT_EQ(Zip32j().Run(" -D  \"" + archive + "\" \"" + (dir / "src") + "/\" \"song.mid\" \"sub/*.mid\" ",
                         &output),
            ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive), (std::vector<std::string>{"song.mid", "sub/b.mid"}));
  // Adding again replaces a member and keeps the others.
  WriteFile(dir / "src/song.mid", "changed");
  // The replaced "song.mid" moves behind the kept "sub/b.mid". With -r, naming "sub/deep" adds the
  // folder as a member together with the file in it.
  ASSERT_EQ(
      Zip32j().Run(" -r  \"" + archive + "\" \"" + (dir / "src") + "/\" \"song.mid\" \"sub/deep\" ", &output),
      ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive),
            (std::vector<std::string>{"sub/b.mid", "song.mid", "sub/deep", "sub/deep/long.mid"}));
  // Removing "sub/deep" takes out the folder's own member alone; "sub/deep/long.mid" stays and
  // still brings its folders back when unpacked.
  ASSERT_EQ(Zip32j().Run("-d  \"" + archive + "\" \"sub/b.mid\" \"sub/deep\" ", &output), ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive), (std::vector<std::string>{"song.mid", "sub/deep/long.mid"}));
  ASSERT_EQ(Unzip32().Run(ZipLine(archive, dir / "out")), ARCHIVER_OK);
  EXPECT_EQ(
      Notation(Snapshot(dir / "out")),
      (Tree{{"song.mid", "changed"}, {"sub", "<dir>"}, {"sub/deep", "<dir>"}, {"sub/deep/long.mid", kLong}}));
  // A name that exists is taken literally, even when it looks like a pattern.
  WriteFile(dir / "src/odd[1].mid", "odd");
  // As a pattern, "odd[1].mid" would match this file and not the one that bears that very name.
  WriteFile(dir / "src/odd1.mid", "not this one");
  ASSERT_EQ(Zip32j().Run(" -D  \"" + archive + "\" \"" + (dir / "src") + "/\" \"odd[1].mid\" ", &output),
            ARCHIVER_OK)
      << output;
  EXPECT_EQ(Zip32j().Walk(archive),
            (std::vector<std::string>{"song.mid", "sub/deep/long.mid", "odd[1].mid"}));
  EXPECT_EQ(Zip32j().Run("-d  \"" + archive + "\" \"nothing.mid\" "), ARCHIVER_ERROR_NO_MATCH);
  // When no file matches, no archive may be created either, which the access check after it
  // confirms.
  EXPECT_EQ(Zip32j().Run(" -D  \"" + (dir / "other.zip") + "\" \"" + (dir / "src") + "/\" \"gone.mid\" "),
            ARCHIVER_ERROR_NO_MATCH);
  EXPECT_EQ(access((dir / "other.zip").c_str(), F_OK), -1);
}

// The folder is given without a trailing slash, and -j stores the files below it,
// "sub/deep/long.mid" included, under their bare names. The archive does not exist beforehand, so
// this pack run has to create it.
TEST(Pack, LmzipRewritesFromListedFiles) {
  TempDir dir;
  ASSERT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "src")), ARCHIVER_OK);
  std::string archive = dir / "lm.zip";
  std::string output;
  ASSERT_EQ(Lmzip32().Run("-ru -j  \"" + archive + "\" \"" + (dir / "src/sub") + "\" ", &output, 8192, "Zip"),
            ARCHIVER_OK)
      << output;
  EXPECT_EQ(Lmzip32().Walk(archive), (std::vector<std::string>{"b.mid", "long.mid"}));
  // Unpacking through the same library gives the files back.
  ASSERT_EQ(Lmzip32().Run(ZipLine(archive, dir / "out")), ARCHIVER_OK);
  EXPECT_EQ(Notation(Snapshot(dir / "out")), (Tree{{"b.mid", kB}, {"long.mid", kLong}}));
}

// "-z9" must give the same type as "-z". The type of the written archive is asked before it is
// unpacked with a line that names no compression, so a wrong compression shows even if the
// unpacking works. Naming "sub" brings in everything below it.
TEST(Pack, TarInEveryCompression) {
  TempDir dir;
  ASSERT_EQ(Unzip32().Run(ZipLine(Fixture("zip/plain.zip"), dir / "src")), ARCHIVER_OK);
  auto type = reinterpret_cast<ARCHIVER_GET_TYPE_PROC>(Tar32().Entry("TarGetArchiveType"));
  const struct {
    const char* switches;
    const char* file;
    int type;
  } rows[] = {
      {"", "a.tar", 1}, {"-z", "a.tgz", 2}, {"-z9", "b.tgz", 2}, {"-Z", "a.taz", 3}, {"-B", "a.tbz", 6}};
  for (const auto& row : rows) {
    std::string archive = dir / row.file;
    std::string output;
    ASSERT_EQ(Tar32().Run(std::string("c --use-directory=1 ") + row.switches + "  -f \"" + archive +
                              "\" -o \"" + (dir / "src") + "/\" \"song.mid\" \"sub\" ",
                          &output),
              ARCHIVER_OK)
        << row.file << output;
    EXPECT_EQ(type(archive.c_str()), row.type) << row.file;
    std::string out = dir / (std::string("out-") + row.file);
    ASSERT_EQ(Tar32().Run(TarLine(archive, out)), ARCHIVER_OK) << row.file;
    EXPECT_EQ(Notation(Snapshot(out)), (Tree{{"song.mid", kSong},
                                             {"sub", "<dir>"},
                                             {"sub/b.mid", kB},
                                             {"sub/deep", "<dir>"},
                                             {"sub/deep/long.mid", kLong}}))
        << row.file;
  }
}

// Tells a command that the library knows but does not carry out, ARCHIVER_ERROR_NOT_SUPPORTED,
// from a line it cannot use, such as an unknown letter, a missing archive or an empty text,
// ARCHIVER_ERROR_COMMAND. Both must leave a message in the output.
TEST(Pack, UnsupportedCommandsSaySo) {
  TempDir dir;
  const struct {
    const char* name;
    const Library& (*library)();
    std::string line;
    int code;
  } rows[] = {
      {"cab pack", Cab32, "-a  \"" + (dir / "a.cab") + "\" \"" + dir.Path() + "/\" \"x\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
      {"cab sfx", Cab32, "-f  \"" + Fixture("cab/plain.cab") + "\" \"" + dir.Path() + "/\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
      {"rar pack", Unrar32, "-a  \"" + (dir / "a.rar") + "\" \"x\" ", ARCHIVER_ERROR_NOT_SUPPORTED},
      {"rar remove", Unrar32, "-d  \"" + Fixture("rar/rar.rar") + "\" \"test.txt\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
      {"zip sfx", Zip32j, "-A " + (dir / "X.EXE"), ARCHIVER_ERROR_NOT_SUPPORTED},
      {"tar remove", Tar32, "d  -f \"" + Fixture("tar/plain.tar") + "\" \"song.mid\" ",
       ARCHIVER_ERROR_NOT_SUPPORTED},
      {"unknown unzip command", Unzip32, "-q  \"" + Fixture("zip/plain.zip") + "\" ", ARCHIVER_ERROR_COMMAND},
      {"unzip without archive", Unzip32, "-x ", ARCHIVER_ERROR_COMMAND},
      {"null command line", Unzip32, "", ARCHIVER_ERROR_COMMAND},
  };
  for (const auto& row : rows) {
    std::string output;
    EXPECT_EQ(row.library().Run(row.line, &output), row.code) << row.name;
    EXPECT_FALSE(output.empty()) << row.name;
  }
  // The "rar remove" row names the fixture itself, so the refused command must leave that file in
  // place.
  EXPECT_EQ(access(Fixture("rar/rar.rar").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace archiver_test
