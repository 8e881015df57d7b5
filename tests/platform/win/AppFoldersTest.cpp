#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win/AppFolders.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;

TEST(AppFolders, AFolderOfItsOwnKeepsEverythingBesideTheExecutable) {
  win::FolderInputs in;
  in.executable = "/home/u/orvella/orvella";
  in.installedLayout = false;
  in.home = "/home/u";
  in.configHome = "/home/u/cfg";
  const win::ProgramFolders f = win::DecideProgramFolders(in);
  EXPECT_TRUE(f.portable);
  EXPECT_EQ(f.programFolder, "/home/u/orvella/");
  EXPECT_EQ(f.iniFile, "/home/u/orvella/orvella.ini");
  EXPECT_EQ(f.workParent, "/home/u/orvella/");
}

TEST(AppFolders, InstalledProgramUsesTheUsersBaseDirectories) {
  struct Row {
    const char* configHome;
    const char* cacheHome;
    const char* ini;
    const char* workParent;
  };
  const Row rows[] = {
      // unset: the defaults below home
      {"", "", "/home/u/.config/orvella/orvella.ini", "/home/u/.cache/orvella/"},
      // set, with and without a trailing separator
      {"/x/conf", "/y/cache/", "/x/conf/orvella/orvella.ini", "/y/cache/orvella/"},
      // a relative value is not valid and counts as unset
      {"conf", "./cache", "/home/u/.config/orvella/orvella.ini", "/home/u/.cache/orvella/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.configHome) + " | " + row.cacheHome);
    win::FolderInputs in;
    in.executable = "/usr/bin/orvella";
    in.installedLayout = true;
    in.home = "/home/u";
    in.configHome = row.configHome;
    in.cacheHome = row.cacheHome;
    const win::ProgramFolders f = win::DecideProgramFolders(in);
    EXPECT_FALSE(f.portable);
    EXPECT_EQ(f.programFolder, "/usr/bin/");
    EXPECT_EQ(f.iniFile, row.ini);
    EXPECT_EQ(f.workParent, row.workParent);
  }
}

// Installed is bin/ with ../share/orvella beside it, whoever may write there.
TEST(AppFolders, TheLayoutTellsAnInstalledProgram) {
  TempFolder t;
  t.Folder("prefix/bin");
  t.Folder("prefix/share/orvella");
  t.Folder("bare/bin");
  t.Folder("build/share/orvella");
  t.Folder("other/sbin");
  t.Folder("other/share/orvella");
  t.File("file/bin/x");
  t.File("file/share/orvella");
  struct Row {
    const char* folder;
    bool installed;
  };
  for (const Row& row : {Row{"prefix/bin/", true}, Row{"prefix/bin", true}, Row{"bare/bin/", false},
                         Row{"build/", false}, Row{"other/sbin/", false}, Row{"file/bin/", false}}) {
    SCOPED_TRACE(row.folder);
    EXPECT_EQ(win::IsInstalledLayout(t / row.folder), row.installed);
  }
}

TEST(AppFolders, DataFileBesideTheExecutableThenInShare) {
  TempFolder t;
  const std::string bin = t.Folder("prefix/bin") + "/";
  // Neither: the place beside the executable, where it was looked for first.
  EXPECT_EQ(win::ProgramDataFile(bin, "GSReset.mid"), bin + "GSReset.mid");
  const std::string shared = t.File("prefix/share/orvella/GSReset.mid");
  EXPECT_EQ(win::ProgramDataFile(bin, "GSReset.mid"), shared);
  t.File("prefix/bin/GSReset.mid");
  EXPECT_EQ(win::ProgramDataFile(bin, "GSReset.mid"), bin + "GSReset.mid");
  // A folder of that name is not the file.
  t.Folder("prefix/bin/Other.mid");
  t.File("prefix/share/orvella/Other.mid");
  EXPECT_EQ(win::ProgramDataFile(bin, "Other.mid"), t / "prefix/share/orvella/Other.mid");
}

TEST(AppFolders, WorkFolderIsHeldSoThatASecondProgramTakesAnother) {
  TempFolder t;
  const std::string parent = t.Path() + "/";
  const std::string first = win::TakeWorkFolderIn(parent, 0700);
  EXPECT_EQ(first, parent + "TEST");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Asked again, the process keeps its own folder.
  EXPECT_EQ(win::TakeWorkFolderIn(parent, 0700), first);

  // Another program (an open file description of its own) holding a folder
  // in a second parent: this process passes it over.
  const std::string other = t.Folder("b") + "/";
  t.Folder("b/TEST");
  const int fd = ::open((other + "TEST").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(win::TakeWorkFolderIn(other, 0700), other + "TEST-2");
  EXPECT_EQ(win::TakeWorkFolderIn(other, 0700), other + "TEST-2");

  // Its folder removed (by the user): it is made and held again.
  std::filesystem::remove_all(other + "TEST-2");
  EXPECT_EQ(win::TakeWorkFolderIn(other, 0700), other + "TEST-2");
  EXPECT_TRUE(std::filesystem::is_directory(other + "TEST-2"));
  ::close(fd);
}

// A program killed while an archive waited beside its work folder left
// that folder ("TEST.drop-XXXXXX"); the next program to hold the work
// folder removes it, and nothing else.
TEST(AppFolders, TakingTheWorkFolderClearsWhatAKilledProgramLeftBesideIt) {
  TempFolder t;
  const std::string parent = t.Path() + "/";
  t.File("TEST.drop-a1B2c3/songs.lzh", "archive");
  t.File("TEST.drop-x9Y8z7/deep/er/file", "x");
  t.File("TEST.drop-keep", "not a drop folder");
  t.Folder("TEST-2.drop-q1w2e3");  // another work folder's
  t.File("elsewhere/kept", "x");
  t.Link("TEST.drop-linked", t / "elsewhere");
  EXPECT_EQ(win::TakeWorkFolderIn(parent, 0700), parent + "TEST");
  EXPECT_FALSE(t.Exists("TEST.drop-a1B2c3"));
  EXPECT_FALSE(t.Exists("TEST.drop-x9Y8z7"));
  EXPECT_TRUE(t.Exists("TEST.drop-keep"));
  EXPECT_TRUE(t.Exists("TEST-2.drop-q1w2e3"));
  EXPECT_TRUE(t.Exists("elsewhere/kept"));
}

TEST(AppFolders, HeldFolderIsNotLeftToChildProcesses) {
  TempFolder t;
  const std::string parent = t.Path() + "/";
  const std::string work = win::TakeWorkFolderIn(parent, 0700);
  // A child that runs another program (arj, for one) must not keep the lock
  // after this process ends: the descriptor is closed on exec.
  bool closeOnExec = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string() != work) continue;
    const int fd = std::stoi(entry.path().filename().string());
    closeOnExec = (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
  }
  EXPECT_TRUE(closeOnExec);
}

}  // namespace
