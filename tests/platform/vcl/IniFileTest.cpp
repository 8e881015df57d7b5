/*
 * Checks how INI text is parsed, changed and rendered in memory, then how writes to a real file
 * behave when they succeed, fail or are cut short. The in-memory tests are tables run through
 * Parse and then Find, Set or ReplaceSection with Render. The file tests work in a TempFolder,
 * compare raw bytes through Slurp and look for leftovers with OtherEntries. Conditions that would
 * spoil the test process, such as a full disk, a size limit, another user or a system call filter,
 * are set up in a forked child through InChild, which hands a result string back for the parent to
 * assert on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "platform/vcl/Exception.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/CodePage.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;

// Binary mode keeps CR LF and LF apart, which the tests compare byte for byte. A file that cannot
// be opened comes out as an empty string, just like an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Names in `folder` other than `keep`: leftovers of a write.
std::vector<std::string> OtherEntries(const std::string& folder, const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  // The iterator leaves out only . and .., so hidden temporary files are listed too. The order is
  // not fixed; a caller that expects several names sorts them first.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) out.push_back(name);
  }
  return out;
}

// Each row parses a text and looks up one key. In "section twice", [s] holds only a, so the search
// goes on to [S], whose name is equal apart from case, and finds c=3.
TEST(IniParse, ReadingIsLenient) {
  struct Case {
    const char* name;
    std::string text, section, key;
    // nullopt means that the key was not found, which is a different result from a key with an
    // empty value.
    std::optional<std::string> value;
  } cases[] = {
      {"plain", "[Bounds]\r\nFmain.Bounds=1,2,3,4\r\n", "Bounds", "Fmain.Bounds", "1,2,3,4"},
      {"case", "[bounds]\nFMAIN.bounds=x\n", "BOUNDS", "fmain.Bounds", "x"},
      {"blanks", "  [ Bounds ]  \n\t key  =  v a l  \t\n", "Bounds", "key", "v a l"},
      {"comment", "[s]\n;key=no\nkey=yes\n", "s", "key", "yes"},
      {"comment section", ";[s]\nkey=x\n", "s", "key", std::nullopt},
      {"double quotes", "[s]\nk=\" quoted \"\n", "s", "k", " quoted "},
      {"single quotes", "[s]\nk='x'\n", "s", "k", "x"},
      {"unmatched quotes", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
      {"equals in value", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"empty value", "[s]\nk=\n", "s", "k", ""},
      {"key before sections", "k=1\n[s]\n", "s", "k", std::nullopt},
      {"missing section", "[t]\nk=1\n", "s", "k", std::nullopt},
      {"missing key", "[s]\nj=1\n", "s", "k", std::nullopt},
      {"other section", "[s]\n[t]\nk=1\n", "s", "k", std::nullopt},
      {"first key wins", "[s]\nk=1\nk=2\n", "s", "k", "1"},
      {"section twice", "[s]\na=1\n[t]\nc=2\n[S]\nc=3\n", "s", "c", "3"},
      {"no final line end", "[s]\nk=v", "s", "k", "v"},
      {"byte order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
      {"line without equals", "[s]\njunk\nk=v\n", "s", "junk", std::nullopt},
      {"unclosed header", "[s\nk=v\n", "s", "k", "v"},
      {"text after header", "[s] ; note\nk=v\n", "s", "k", "v"},
      {"empty text", "", "s", "k", std::nullopt},
  };
  for (const auto& c : cases) {
    // The row's name is printed on failure, since the loop gives every row the same source line.
    EXPECT_EQ(vcl::ini::Find(vcl::ini::Parse(c.text), c.section, c.key), c.value) << c.name;
  }
}

TEST(IniParse, DoubleByteNamesFoldOnlyAsciiLetters) {
  // Set before Parse and Find, because whether a byte is a letter or the second half of a
  // character depends on the code page.
  win::SetACP(win::CP_SHIFTJIS);
  // ア (0x83 0x41) and ャ (0x83 0x61) differ although their second bytes look
  // like "A" and "a".
  const auto doc = vcl::ini::Parse("[\x83\x41]\nk=1\n");
  // The key K still finds k: a single-byte ASCII letter folds, while the section name has to match
  // in both bytes.
  EXPECT_EQ(vcl::ini::Find(doc, "\x83\x41", "K"), "1");
  // Folding byte by byte would turn 0x61 into 0x41, take the two names for one and return "1"
  // here.
  EXPECT_EQ(vcl::ini::Find(doc, "\x83\x61", "k"), std::nullopt);
  // Puts UTF-8 back, so that code run later in this process does not read its text as Shift_JIS.
  win::SetACP(win::CP_UTF8);
}

// Compares the whole rendered text, so a change to any line but the intended one fails. For "new
// section after a blank line", "b=2" has no line end: it first gets one, then come an empty line,
// the header and the key. New lines follow the line ends of the text, and an empty text gets CR
// LF.
TEST(IniParse, WritingKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    // A value ends at its first line break: "a\r\n[x]" is stored as "a", as the rest would
    // otherwise read back as a section header. In the byte order mark row, k=1 stands before any
    // header and so does not belong to the section named "", which is added at the end as [].
    std::string text, section, key, value, result;
  } cases[] = {
      {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"replace, LF kept", "[s]\nk=old\n", "s", "k", "v", "[s]\nk=v\n"},
      {"replace keeps spelling and comments", "; c\r\n[S]\r\n  K = old  \r\n", "s", "k", "new",
       "; c\r\n[S]\r\nK=new\r\n"},
      {"new key after the section's last key", "[s]\r\na=1\r\n\r\n[t]\r\nb=2\r\n", "s", "c", "3",
       "[s]\r\na=1\r\nc=3\r\n\r\n[t]\r\nb=2\r\n"},
      {"new key in an empty section", "[s]\n[t]\n", "s", "k", "v", "[s]\nk=v\n[t]\n"},
      {"new key in the first of two", "[s]\na=1\n[t]\n[s]\nb=2\n", "s", "c", "3",
       "[s]\na=1\nc=3\n[t]\n[s]\nb=2\n"},
      {"key found in the second of two", "[s]\na=1\n[t]\n[s]\nb=2\n", "s", "b", "3",
       "[s]\na=1\n[t]\n[s]\nb=3\n"},
      {"new section after a blank line", "[t]\r\nb=2", "s", "k", "v", "[t]\r\nb=2\r\n\r\n[s]\r\nk=v\r\n"},
      {"value cut at a line break", "", "s", "k", "a\r\n[x]", "[s]\r\nk=a\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBFk=1\n[s]\n", "", "k", "2", "\xEF\xBB\xBFk=1\n[s]\n\n[]\nk=2\n"},
  };
  for (const auto& c : cases) {
    auto doc = vcl::ini::Parse(c.text);
    // Set changes the document in place, so each row parses its own copy.
    vcl::ini::Set(doc, c.section, c.key, c.value);
    EXPECT_EQ(vcl::ini::Render(doc), c.result) << c.name;
  }
}

// A whole section replaced in one go: its keys (of every appearance) go,
// the new ones stand after its first header in their order, and every other
// line stays; read back, a section gives its keys in order, the first of
// two of one name counting.
TEST(IniParse, ReplacingASectionKeepsEveryOtherLine) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  // In the second row x=1 and z=3 go, k=v takes its place directly below the first [s], ahead of
  // the comment, and the second header stays although nothing is left under it.
  struct Case {
    const char* name;
    std::string text, result;
    // A vector of pairs and not a map, because the order of the keys is part of what is checked: b
    // stays before a.
    Values values;
  } cases[] = {
      {"new file", "", "[s]\r\nb=2\r\na=1\r\n", {{"b", "2"}, {"a", "1"}}},
      {"keys of both appearances go, comments stay",
       "[s]\nx=1\n; c\n[t]\ny=2\n[S]\nz=3\n",
       "[s]\nk=v\n; c\n[t]\ny=2\n[S]\n",
       {{"k", "v"}}},
      {"emptied", "[t]\ny=2\n[s]\nx=1\n", "[t]\ny=2\n[s]\n", {}},
      {"new section after a blank line", "[t]\ny=2", "[t]\ny=2\n\n[s]\nk=v\n", {{"k", "v"}}},
      {"values cut at a line break", "", "[s]\r\nk=a\r\n", {{"k", "a\n[x]"}}},
  };
  for (const auto& c : cases) {
    auto doc = vcl::ini::Parse(c.text);
    vcl::ini::ReplaceSection(doc, "s", c.values);
    EXPECT_EQ(vcl::ini::Render(doc), c.result) << c.name;
  }
  // b and B are one key, so b=2 counts and B=4 is passed over; c belongs to [t]. What remains from
  // both appearances is b, a, d.
  const auto doc = vcl::ini::Parse("[s]\nb = 2\na=1\n[t]\nc=3\n[s]\nB=4\nd=5\n");
  EXPECT_EQ(vcl::ini::Section(doc, "S"), (Values{{"b", "2"}, {"a", "1"}, {"d", "5"}}));
}

TEST(TIniFile, EveryCallReadsTheFileAfresh) {
  TempFolder t;
  const std::string path = t / "orvella.ini";
  // Made before the file exists: reading then gives the default, and the first write creates the
  // file.
  vcl::TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Bounds", "Fmain.Bounds", "none"), "none");
  ini.WriteString("Bounds", "Fmain.Bounds", "1,2,3,4");
  ini.WriteString("Bounds", "FMemo.Bounds", "5,6,7,8");
  EXPECT_EQ(Slurp(path), "[Bounds]\r\nFmain.Bounds=1,2,3,4\r\nFMemo.Bounds=5,6,7,8\r\n");
  // Changes the file behind the object's back. The stream is a temporary, so it is flushed and
  // closed at the end of this statement, before the next read.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[bounds]\nfmain.bounds = 9,9,9,9\n";
  EXPECT_EQ(ini.ReadString("Bounds", "Fmain.Bounds", "none"), "9,9,9,9");
  // This key was written through the same object but is gone from the file; finding it would mean
  // that a value had been cached.
  EXPECT_EQ(ini.ReadString("Bounds", "FMemo.Bounds", "none"), "none");
  EXPECT_EQ(OtherEntries(t.Path(), {"orvella.ini"}), std::vector<std::string>{});
}

// One read of the file serves every key as TIniFile's reads of it would,
// and holds what the file said then.
TEST(TMemIniFile, ReadsAsTIniFileDoesFromTheTextOfItsMaking) {
  TempFolder t;
  const std::string path = t / "orvella.ini";
  t.File("orvella.ini",
         "top=0\n[Settings]\nPort = a \n[other]\nPort=b\n[SETTINGS]\nport=c\nVolume='40'\n"
         "Volume=50\n; Gap=9\n");
  const vcl::TIniFile file(path);
  // Both objects are made from the same text, so any difference below comes from how they look a
  // key up.
  const vcl::TMemIniFile memory(path);
  // Covers spelling in another case, a key that is commented out, a section that appears twice, a
  // missing section, and a key above the first header asked for in two ways.
  const std::pair<const char*, const char*> keys[] = {
      {"Settings", "Port"}, {"settings", "VOLUME"}, {"Settings", "Gap"},
      {"other", "port"},    {"Missing", "Port"},    {"", "top"},
      {"Settings", "top"},
  };
  for (const auto& [section, key] : keys) {
    SCOPED_TRACE(std::string(section) + "/" + key);
    EXPECT_EQ(memory.ReadString(section, key, "none"), file.ReadString(section, key, "none"));
  }
  // Agreement alone would also hold if both readers were wrong in the same way, so two values are
  // pinned. Port is "a" from the first [Settings] and not "c" from the second; Volume is the first
  // of its two lines, without the quotes.
  EXPECT_EQ(memory.ReadString("Settings", "Port", "none"), "a");
  EXPECT_EQ(memory.ReadString("Settings", "Volume", "none"), "40");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "[Settings]\nPort=d\n";
  // The file now says d, but this object keeps the text it was made from; only a new object sees
  // the change.
  EXPECT_EQ(memory.ReadString("Settings", "Port", "none"), "a");
  EXPECT_EQ(vcl::TMemIniFile(path).ReadString("Settings", "Port", "none"), "d");
  // A missing file is no error here: each read gives its default.
  EXPECT_EQ(vcl::TMemIniFile(t / "missing.ini").ReadString("Settings", "Port", "none"), "none");
}

TEST(TIniFile, ReplacementKeepsPermissionsAndLinks) {
  TempFolder t;
  const std::string real = t.File("real.ini", "[s]\nk=1\n");
  ::chmod(real.c_str(), 0600);
  t.Link("link.ini", real);
  // Writes through the link. Renaming a new file onto the link's own path would put a regular file
  // there and leave real.ini with its old text.
  vcl::TIniFile(t / "link.ini").WriteString("s", "k", "2");
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it to real.ini.
  ASSERT_EQ(::lstat((t / "link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask drops the file type bits and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Slurp(real), "[s]\nk=2\n");
}

// The three rows fail for different reasons: the folder of the file does not exist, the path is
// itself a folder, and the file is read-only. Root may open a 0444 file for writing, so under root
// the last row holds only if the permission bits themselves are looked at.
TEST(TIniFile, FailedWriteRaisesWithThePathAndChangesNothing) {
  TempFolder t;
  t.Folder("folder.ini");
  ::chmod(t.File("readonly.ini", "").c_str(), 0444);
  const std::string cases[] = {t / "missing/orvella.ini", t / "folder.ini", t / "readonly.ini"};
  for (const auto& path : cases) {
    vcl::TIniFile ini(path);
    try {
      ini.WriteString("s", "k", "v");
      ADD_FAILURE() << "no error for " << path;
    } catch (const vcl::Exception& e) {
      EXPECT_EQ(e.Message(), path + " に書き込めません");
    }
    // After the failed write the same object still reads, and finds no value in any of the three
    // cases.
    EXPECT_EQ(ini.ReadString("s", "k", "default"), "default");
  }
  // The list would also show a folder named "missing", so this checks as well that the write did
  // not create the path to its file.
  EXPECT_EQ(OtherEntries(t.Path(), {"folder.ini", "readonly.ini"}), std::vector<std::string>{});
  EXPECT_EQ(Slurp(t / "readonly.ini"), "");
}

// Runs `body` in a child process and returns what it printed to the pipe;
// "skip: ..." when the child could not set up its conditions.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  // This text matches neither "ok" nor the "skip: " prefix, so a pipe that cannot be made fails
  // the test that asked for it.
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    // An exception must not leave the child's branch, or it would unwind into the child's copy of
    // the test runner. It becomes the result text, and the child then leaves with _exit, which
    // runs no destructors for the objects copied by fork, such as the caller's TempFolder.
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("unexpected exception: ") + e.what();
    }
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closes its own write end before reading. With it open, read would never report the
  // end of the pipe and the loop would not finish.
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // The wait comes after the reading, because a child blocked on a full pipe could not exit. A
  // child killed by a signal before it writes gives an empty result, which no caller takes for
  // success.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return result;
}

// Fills the disk, then tries to write a longer value: the write fails with
// the INI error, and the file and its folder are exactly as before.
std::string WriteOnFullDisk(const std::string& folder) {
  const std::string path = folder + "/orvella.ini";
  vcl::TIniFile ini(path);
  // Written while there is still room, so that there is an old value to lose.
  ini.WriteString("Bounds", "Fmain.Bounds", "1,2,3,4");
  const std::string before = Slurp(path);
  {
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    // Writes blocks until write reports an error, which on a full file system is the sign that no
    // space is left.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  try {
    // 20000 digits need about five blocks of 4096 bytes, so the new text cannot fit in whatever
    // the short old file leaves over.
    ini.WriteString("Bounds", "Fmain.Bounds", std::string(20000, '9'));
    return "the write on a full disk succeeded";
  } catch (const vcl::Exception& e) {
    if (e.Message() != path + " に書き込めません") return "wrong message: " + e.Message();
  }
  if (Slurp(path) != before) return "the file changed";
  // The filler is the test's own file; any other name is something the failed write should have
  // cleaned up.
  const auto others = OtherEntries(folder, {"orvella.ini", "filler"});
  if (!others.empty()) return "left behind: " + others.front();
  if (ini.ReadString("Bounds", "Fmain.Bounds", "") != "1,2,3,4") return "old value not readable";
  return "ok";
}

TEST(TIniFile, FullDiskLeavesTheOldFile) {
  TempFolder t;
  const std::string result = InChild([&]() -> std::string {
    // A 64 KiB file system of our own, visible only to this child.
    if (::unshare(CLONE_NEWNS) != 0) return "skip: cannot create a mount namespace";
    // Without private propagation the mount below could also appear in the parent's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts not private";
    // 64 KiB is 16 blocks of 4096 bytes, so it fills quickly. The mount covers the temporary
    // folder for this child only and goes away with its namespace.
    if (::mount("tmpfs", t.Path().c_str(), "tmpfs", 0, "size=64k") != 0) return "skip: cannot mount a tmpfs";
    return WriteOnFullDisk(t.Path());
  });
  // Mounting needs a privilege the test run may lack; that is a skip and not a failure.
  if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result << " (needs CAP_SYS_ADMIN)";
  EXPECT_EQ(result, "ok");
}

TEST(TIniFile, FileSizeLimitLeavesTheOldFile) {
  // The same failure without privileges: past the process's file size limit
  // a write fails as on a full disk.
  TempFolder t;
  const std::string result = InChild([&]() -> std::string {
    ::signal(SIGXFSZ, SIG_IGN);
    const std::string path = t / "orvella.ini";
    vcl::TIniFile ini(path);
    ini.WriteString("Bounds", "Fmain.Bounds", "1,2,3,4");
    const std::string before = Slurp(path);
    // The long value passes 8192 bytes, and write fails with EFBIG. SIGXFSZ is ignored above
    // because its default action would end the child instead. The limit holds for the whole
    // process and is set only after the first, short write.
    rlimit limit{8192, 8192};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
    try {
      ini.WriteString("Bounds", "Fmain.Bounds", std::string(20000, '9'));
      return "the write past the limit succeeded";
    } catch (const vcl::Exception&) {
    }
    if (Slurp(path) != before) return "the file changed";
    const auto others = OtherEntries(t.Path(), {"orvella.ini"});
    return others.empty() ? "ok" : "left behind: " + others.front();
  });
  EXPECT_EQ(result, "ok");
}

// Kills a process that rewrites the file without pause, then checks that the file holds exactly
// one complete value. Leftover temporary files are not checked, since a killed writer cannot
// remove its own.
TEST(TIniFile, KilledWriterLeavesAWholeFile) {
  TempFolder t;
  const std::string path = t / "orvella.ini";
  // Long enough to span many blocks, and each value repeats a single letter, so a cut or mixed
  // text shows up as a wrong size or a second letter.
  const std::size_t length = 50000;
  vcl::TIniFile(path).WriteString("s", "k", std::string(length, 'a'));
  int whole = 0;
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      vcl::TIniFile ini(path);
      // Has no end: only the parent's SIGKILL stops it. The letter runs from a to z and starts
      // over, so neighbouring writes differ.
      for (unsigned i = 0;; ++i)
        ini.WriteString("s", "k", std::string(length, static_cast<char>('a' + i % 26)));
    }
    ::usleep(500 + 700 * static_cast<useconds_t>(round));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The pause before the kill grows from 500 microseconds in round 0 to 13800 in round 19, so
    // the writer is stopped at different points of its work.
    const std::string text = Slurp(path);
    const std::string value = vcl::TIniFile(path).ReadString("s", "k", "");
    // Stops the test at once on a wrong length, before value[0] is used to build the expected
    // text.
    ASSERT_EQ(value.size(), length) << "round " << round;
    EXPECT_EQ(value, std::string(length, value[0])) << "round " << round;
    EXPECT_EQ(text, "[s]\r\nk=" + value + "\r\n") << "round " << round;
    ++whole;
  }
  EXPECT_EQ(whole, 20);
}

// Runs `body` in a child as the unprivileged user 65534 (the tests run as
// root, who may read and write every file whatever its permissions).
std::string AsNobody(const std::function<std::string()>& body) {
  return InChild([&]() -> std::string {
    // The group goes first: after setuid has given up root, setgid would be refused. When the
    // tests do not run as root, body simply runs as the current user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return "skip: cannot become 65534";
    return body();
  });
}

// Turns the outcome of a write into text, as only a string can pass through the pipe from a child:
// "written", or the message of the error.
std::string WriteResult(const std::string& path, const std::string& value) {
  try {
    vcl::TIniFile(path).WriteString("s", "k", value);
    return "written";
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
}

TEST(TIniFile, WritableFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
  TempFolder t;
  const std::string folder = t.Folder("locked");
  const std::string path = t.File("locked/orvella.ini", "; note\n[s]\nk=long old value\n[t]\nx=2\n");
  // The file belongs to the user who will write it, while its folder stays with the user running
  // the tests; so the file can be opened for writing but no temporary file can be made next to it.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(t.Path().c_str(), 0755);
  ::chmod(folder.c_str(), 0555);  // nobody may create a file here
  const std::string result = AsNobody([&]() -> std::string {
    // A longer and then a shorter value: writing in place has to extend the file and also cut it,
    // or the tail of the longer text would remain after k=3.
    const std::string longer = WriteResult(path, "a longer value than before");
    const std::string shorter = WriteResult(path, "3");
    return longer + "," + shorter;
  });
  if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
  EXPECT_EQ(result, "written,written");
  EXPECT_EQ(Slurp(path), "; note\n[s]\nk=3\n[t]\nx=2\n");
  EXPECT_EQ(OtherEntries(folder, {"orvella.ini"}), std::vector<std::string>{});
}

TEST(TIniFile, FileThisUserCannotReadIsNeverReplaced) {
  // Replacing it would lose every line the writer could not read.
  TempFolder t;
  const std::string folder = t.Folder("open");
  const std::string path = t.File("open/orvella.ini", "[s]\nk=1\n[other]\nkeep=me\n");
  // The owner gets write permission only (0200), and the folder takes new files from everyone
  // (0777). Nothing but the failed read stands in the way of replacing the file.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0200);
  ::chmod(t.Path().c_str(), 0755);
  ::chmod(folder.c_str(), 0777);
  const std::string result = AsNobody([&]() { return WriteResult(path, "2"); });
  if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
  EXPECT_EQ(result, path + " に書き込めません");
  EXPECT_EQ(Slurp(path), "[s]\nk=1\n[other]\nkeep=me\n");
  EXPECT_EQ(OtherEntries(folder, {"orvella.ini"}), std::vector<std::string>{});
}

TEST(TIniFile, SuccessfulWriteRemovesOnlyStaleTemporaryFilesOfItsOwn) {
  TempFolder t;
  const std::string path = t.File("orvella.ini", "[s]\nk=1\n");
  // Makes a file whose access and modification times lie the given number of seconds in the past,
  // because age is one of the things that decides about removal.
  const auto make = [&](const std::string& name, int ageSeconds) {
    const std::string p = t.File(name, "left by a killed writer");
    const timespec when[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), when, 0);
  };
  make(".orvella.ini.tmpAb12Cd", 120);   // ours, stale: removed
  make(".orvella.ini.tmpXy34Zw", 5);     // ours, may be a writer at work: kept
  make(".orvella.ini.tmpAb12Cde", 120);  // not our pattern
  make(".orvella.ini.tmpAb-2Cd", 120);   // not our pattern
  make(".other.ini.tmpAb12Cd", 120);     // another file's
  make("orvella.ini.tmpAb12Cd", 120);    // not hidden: not ours
  t.Folder(".orvella.ini.tmpFolder");    // a folder: never touched
  ::utimensat(AT_FDCWD, (t / ".orvella.ini.tmpFolder").c_str(), nullptr, 0);
  // The cleaning is a side effect of this write; nothing else in the test removes a file.
  vcl::TIniFile(path).WriteString("s", "k", "2");
  auto left = OtherEntries(t.Path(), {"orvella.ini"});
  std::sort(left.begin(), left.end());
  // Of the seven entries only the stale one of the right form is gone: the hidden file name
  // followed by .tmp and exactly six letters or digits. Ab12Cde has seven and Ab-2Cd has a hyphen.
  EXPECT_EQ(left, (std::vector<std::string>{".orvella.ini.tmpAb-2Cd", ".orvella.ini.tmpAb12Cde",
                                            ".orvella.ini.tmpFolder", ".orvella.ini.tmpXy34Zw",
                                            ".other.ini.tmpAb12Cd", "orvella.ini.tmpAb12Cd"}));
}

TEST(TIniFile, OnlyRegularFilesOfAtMostOneMebibyteAreRead) {
  struct Row {
    const char* name;
    // Puts the row's kind of file at the path. Opening a fifo for reading would wait for a writer,
    // and /dev/zero never ends.
    std::function<void(const TempFolder&, const std::string& path)> make;
  };
  const Row rows[] = {
      {"fifo", [](const TempFolder&, const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
      {"link to /dev/zero",
       [](const TempFolder& t, const std::string&) { t.Link("orvella.ini", "/dev/zero"); }},
      {"over 1 MiB",
       [](const TempFolder& t, const std::string&) {
         // 1048576 semicolons after 10 bytes of INI text make 1048586 bytes, just over the limit.
         // The value k=big is near the start, so getting the default shows that the file is
         // refused as a whole and not merely cut.
         t.File("orvella.ini", "[s]\nk=big\n" + std::string(1024 * 1024, ';'));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder t;
    const std::string path = t / "orvella.ini";
    row.make(t, path);
    struct stat before {};
    ::lstat(path.c_str(), &before);
    // A child, so that a read that never ends is a failure and not a hang.
    const std::string result = InChild([&]() -> std::string {
      ::alarm(10);
      // If the read hangs, the alarm ends the child after ten seconds; the result is then empty
      // and the comparison below fails.
      const std::string read = vcl::TIniFile(path).ReadString("s", "k", "default");
      return read + "," + WriteResult(path, "2");
    });
    EXPECT_EQ(result, "default," + path + " に書き込めません");
    struct stat after {};
    ::lstat(path.c_str(), &after);
    // The mode includes the file type, so this also catches a fifo or link that was replaced by a
    // regular file.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(OtherEntries(t.Path(), {"orvella.ini"}), std::vector<std::string>{});
  }
}

TEST(TIniFile, FolderFlushFailingAfterTheRenameSaysTheTextIsInPlace) {
  TempFolder t;
  const std::string path = t.File("orvella.ini", "[s]\nk=1\n");
  const std::string result = InChild([&]() -> std::string {
    // fsync fails with EIO from here on (the file's own data is flushed with
    // fdatasync, which still works), as on a disk that fails under it.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The four instructions load the system call number, compare it with SYS_fsync, and return EIO
    // on a match or let the call through. A filter cannot be taken off again, so it may only be
    // installed in a child.
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return "skip: no seccomp filter";
    return WriteResult(path, "2");
  });
  if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
  // The message differs from the usual write error, because by now the new text has already
  // replaced the old one, as the next check shows.
  EXPECT_EQ(result, vcl::FormatMessage(vcl::msg::IniNotFlushed, path));
  EXPECT_EQ(Slurp(path), "[s]\nk=2\n");
  EXPECT_EQ(OtherEntries(t.Path(), {"orvella.ini"}), std::vector<std::string>{});
}

}  // namespace
