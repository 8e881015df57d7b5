/*
 * Runs tables of rows through the archiver libraries and compares return codes, listings and the
 * files left on disk with what each row expects. For an unpack, the row's `line` function builds
 * the command from the fixture's path and a destination, Library::Run carries it out and Snapshot
 * reads the result back. Each unpacking row gets a fresh TempDir, so rows cannot see one another's
 * files. A failed EXPECT lets the later rows run, while a failed ASSERT leaves the runner and the
 * rest of its table.
 */
#include "tests/platform/archivers/support/LibraryRows.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace archiver_test {

// The closing slash is added here, so `d` comes without one: "/t/TEST" is written as "/t/TEST/".
// Quotes inside the paths are not doubled in these builders; the quoted-path runner below builds
// its own lines for that.
std::string ZipLine(const std::string& a, const std::string& d) {
  return "-x  \"" + a + "\" \"" + d + "/\" ";
}
std::string ZipJunkLine(const std::string& a, const std::string& d) {
  return "-x -j  \"" + a + "\" \"" + d + "/\" ";
}
std::string TarLine(const std::string& a, const std::string& d) {
  return "x --use-directory=1  -f \"" + a + "\" -o \"" + d + "/\" ";
}
// The tests use the -z form for the ".taz" and ".Z" fixtures as well as for the gzip ones.
std::string TgzLine(const std::string& a, const std::string& d) {
  return "x --use-directory=1 -z  -f \"" + a + "\" -o \"" + d + "/\" ";
}
std::string Bz2Line(const std::string& a, const std::string& d) {
  return "x --use-directory=1 -B  -f \"" + a + "\" -o \"" + d + "/\" ";
}
std::string RarLine(const std::string& a, const std::string& d) {
  return "-x -u  \"" + a + "\" \"" + d + "/\" ";
}
std::string RarJunkLine(const std::string& a, const std::string& d) {
  return "-e -u  \"" + a + "\" \"" + d + "/\" ";
}

// The whole tree is compared, so an extra file fails a row just as a missing one does. Only the
// result is put through Notation; a row must already give files of more than 40 bytes as digests.
void ExpectUnpacks(const std::vector<UnpackRow>& rows) {
  for (const UnpackRow& row : rows) {
    TempDir dir;
    std::string output;
    int code = row.library().Run(row.line(Fixture(row.fixture), dir / "TEST"), &output);
    EXPECT_EQ(code, ARCHIVER_OK) << row.name << "\n" << output;
    Tree got = Notation(Snapshot(dir / "TEST"));
    EXPECT_EQ(got, row.expected) << row.name << " gave\n" << Show(got) << "log:\n" << output;
  }
}

void ExpectTimestampsKept(const std::vector<TimestampRow>& rows) {
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_EQ(row.library().Run(row.line(Fixture(row.fixture), dir / "TEST")), ARCHIVER_OK) << row.fixture;
    struct stat st;
    ASSERT_EQ(lstat((dir / "TEST/" + row.member).c_str(), &st), 0) << row.member;
    // 2024-01-02 03:04:06 UTC; CAB stores local time without a zone, read as UTC here.
    EXPECT_EQ(st.st_mtime, 1704164646) << row.fixture << " " << row.member;
  }
}

// Read without the escape, the same line would unpack the decoy "x" into
// the victim folder.
void ExpectQuotedPathsNameOnlyThatArchive(const std::vector<QuotedPathRow>& rows) {
  // Wraps a path in quotes and doubles those inside: a"b becomes "a""b".
  auto quoted = [](const std::string& text) {
    std::string word = "\"";
    for (char c : text) word += c == '"' ? std::string("\"\"") : std::string(1, c);
    return word + "\"";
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
    // The slashes inside the name split it into nested folders, which a single mkdir could not
    // make.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    ASSERT_FALSE(made) << made.message();
    const std::string path = folder + "/y\".arc";
    WriteFile(path, archive);

    // The form must hold both markers, since replace throws when find gives npos. %A is filled in
    // first, so the archive's path must not contain "%D" itself.
    auto line = [&](const std::string& from, const std::string& dest) {
      std::string text = row.form;
      text.replace(text.find("%A"), 2, quoted(from));
      text.replace(text.find("%D"), 2, quoted(dest + "/"));
      return text;
    };
    // The same archive under its plain path gives the tree to compare with, so a row needs no
    // expected tree.
    ASSERT_EQ(row.library().Run(line(Fixture(row.fixture), dir / "expected")), ARCHIVER_OK) << row.name;
    std::string output;
    EXPECT_EQ(row.library().Run(line(path, dir / "TEST"), &output), ARCHIVER_OK) << row.name << "\n"
                                                                                 << output;
    EXPECT_EQ(Snapshot(dir / "victim"), victim) << row.name << "\n" << output;
    EXPECT_EQ(Snapshot(dir / "TEST"), Snapshot(dir / "expected")) << row.name << "\n" << output;
    // Two unpacks that both wrote nothing would also compare equal.
    EXPECT_FALSE(Snapshot(dir / "TEST").empty()) << row.name;
  }
}

void ExpectCodes(const std::vector<CodeRow>& rows) {
  for (const auto& row : rows) {
    TempDir dir;
    std::string output;
    EXPECT_EQ(row.library().Run(row.line(Fixture(row.fixture), dir / "TEST"), &output), row.code) << row.name;
    EXPECT_FALSE(output.empty()) << row.name;
  }
}

int RunWithFileSizeLimit(const Library& library, const std::string& line, std::string* output, rlim_t limit) {
  // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
  // the write fails with EFBIG and the library can report it. It stays ignored after this call.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered. The hard limit stays, since a process without privileges could
  // not raise it again to restore the old value.
  struct rlimit small = {limit, old.rlim_max};
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = library.Run(line, output);
  setrlimit(RLIMIT_FSIZE, &old);
  return code;
}

namespace {

// Runs `body` in a child process with a tmpfs of `size` mounted at
// `folder` (a mount namespace of its own), and returns what it said, or
// "skip: ..." when the system does not let the test mount.
std::string OnSmallFileSystem(const std::string& folder, const char* size,
                              const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string said;
    // The order matters: first a mount namespace of the child's own, then its mounts made private
    // so that the tmpfs does not spread back to the parent's namespace, then the tmpfs. The mount
    // goes away with the namespace when the child ends.
    if (unshare(CLONE_NEWNS) != 0) {
      said = "skip: cannot create a mount namespace";
    } else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      said = "skip: mounts not private";
    } else if (mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      said = "skip: cannot mount a tmpfs";
    } else {
      // A gtest failure recorded in the child would not reach the parent, so `body` reports
      // through the string it returns.
      said = body();
    }
    ssize_t put = write(fds[1], said.data(), said.size());
    // _exit skips static destructors and the flushing of stdio buffers copied from the parent,
    // whose text would otherwise appear twice.
    _exit(put == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  // While the parent holds a write end open, its read loop below would never see the end of the
  // data.
  close(fds[1]);
  std::string said;
  char buffer[4096];
  // Read to the end before waiting: a child blocked on a full pipe would never exit, and waitpid
  // would not return.
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return said;
}

}  // namespace

void ExpectFullFileSystemKeepsOnlyWholeFiles(const std::vector<FullFileSystemRow>& rows) {
  for (const auto& row : rows) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "small").c_str(), 0755), 0);
    std::string said = OnSmallFileSystem(dir / "small", "20m", [&]() -> std::string {
      std::string output;
      int code = row.library().Run(row.line(Fixture(row.fixture), dir / "small/TEST"), &output);
      if (code != ARCHIVER_ERROR_WRITE) return "code " + std::to_string(code) + "\n" + output;
      if (output.find("2 file(s) extracted") == std::string::npos) return "summary wrong:\n" + output;
      Tree got = Snapshot(dir / "small/TEST");
      const std::string whole = Digest(std::string(9 << 20, 'm'));
      Tree expected = {{"big1.mid", whole}, {"big2.mid", whole}};
      Tree digested;
      // Digesting the 9 MiB contents keeps the failure text sent through the pipe short.
      for (const auto& [name, content] : got) digested[name] = Digest(content);
      if (digested != expected) return "left on disk:\n" + Show(digested);
      return "ok";
    });
    // GTEST_SKIP returns from this function, so the remaining rows are skipped too.
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said << " (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(said, "ok") << row.name;
  }
}

void ExpectDamagedMembersReplaceNothing(const std::vector<DamagedMemberRow>& rows) {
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

void ExpectWalks(const std::vector<WalkRow>& rows) {
  for (const auto& row : rows) {
    // The names are compared in order, so a row lists them as the walk gives them.
    EXPECT_EQ(row.library().Walk(Fixture(row.fixture), row.pattern ? row.pattern : nullptr), row.members)
        << row.name;
  }
}

void ExpectProbes(const std::vector<ProbeRow>& rows) {
  for (const auto& row : rows) {
    HARC h = row.library().Open(Fixture(row.fixture));
    EXPECT_EQ(h != 0, row.accepted) << row.fixture;
    if (h != 0) {
      EXPECT_EQ(row.library().Close(h), ARCHIVER_OK);
    }
  }
}

void ExpectCommandCodes(const std::vector<CommandRow>& rows) {
  for (const auto& row : rows) {
    std::string output;
    EXPECT_EQ(row.library().Run(row.line, &output), row.code) << row.name;
    EXPECT_FALSE(output.empty()) << row.name;
  }
}

}  // namespace archiver_test
