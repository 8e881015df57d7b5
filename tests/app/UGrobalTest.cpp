/*
 * Runs the path helpers against real files: the trailing separator, the emptying of a folder, the
 * search by mask and the cutting of a prefix from list entries. The folder tests build a tree in a
 * TempFolder, call the function, then compare all that is left through Tree, or the list found,
 * order included. Links, FIFOs, modes and names that are not UTF-8 are real ones on disk, so the
 * results also rest on the system's own rules for them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UGrobal.h"
#include "platform/win/CodePage.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;
using Items = std::vector<std::string>;

// Every path below `root`, relative to it, sorted: what is left on disk.
Items Tree(const std::string& root) {
  Items out;
  // The iterator lists a link to a folder but does not enter it, so a loop ends and a link's
  // target is not mistaken for content. A missing root throws, so it cannot pass for an empty
  // folder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out.push_back(std::filesystem::relative(e.path(), root).string());
  }
  // The system gives entries in no fixed order; sorted, a folder stands before its content, as
  // "a", "a/b", "a/b/ro.txt".
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AddBackslash, ExactlyOneTrailingSeparator) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/TEST", "/TEST/"},
      {"/", "/"},
      {"/TEST/", "/TEST/"},
      {"", "/"},
      {"\xE8\xA1\xA8", "\xE8\xA1\xA8/"},  // 表 in UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.in), c.out) << c.in;
}

TEST(AddBackslash, NameEndingInADoubleByteCharacterUnderCodePage932) {
  // The code page stays set after the call, so the last line puts UTF-8 back for later tests. The
  // checks between are EXPECTs, which let a failure still reach that line.
  win::SetACP(win::CP_SHIFTJIS);
  // 表 is 0x95 0x5C: its second byte is a backslash byte, which is part of
  // the character and never a separator.
  EXPECT_EQ(AddBackslash("/x/\x95\x5C"), "/x/\x95\x5C/");
  EXPECT_EQ(AddBackslash("/x/\x95\x5C/"), "/x/\x95\x5C/");
  win::SetACP(win::CP_UTF8);
}

TEST(ClearFolder, EmptiesTheFolderOfEverythingButKeepsIt) {
  TempFolder t;
  t.File("w/a.mid");
  t.File("w/.hidden");
  // Opening a FIFO to read waits for a writer, so a ClearFolder that opened its entries would hang
  // here.
  ASSERT_EQ(::mkfifo((t / "w/pipe").c_str(), 0644), 0);
  t.Folder("w/empty");
  t.File("w/tree/x/y/f.txt");
  t.File("w/tree/g");
  t.File("w/.hiddendir/h");
  t.File("w/\xFF\xFE.mid");  // not UTF-8
  t.File("w/\xFE/\xFF");     // neither
  ClearFolder(t / "w");
  EXPECT_TRUE(t.Exists("w"));
  EXPECT_EQ(Tree(t / "w"), Items{});
}

// On POSIX systems a file's own mode does not stop its removal, so ro.txt stays only because
// ClearFolder heeds the mode. Folders a and a/b stay because they still hold it, while their other
// files and all of c go.
TEST(ClearFolder, ReadOnlyFileTwoLevelsDownKeepsItsFolders) {
  TempFolder t;
  ::chmod(t.File("w/a/b/ro.txt").c_str(), 0444);
  t.File("w/a/b/other");
  t.File("w/a/other");
  t.File("w/c/d/e");
  t.File("w/top");
  ClearFolder(t / "w/");
  EXPECT_EQ(Tree(t / "w"), (Items{"a", "a/b", "a/b/ro.txt"}));
}

TEST(ClearFolder, LinksGoAsLinksAndTheirTargetsStay) {
  TempFolder t;
  t.File("outside/keep.mid");
  t.File("outside/sub/keep2");
  t.Folder("w");
  t.Link("w/dirlink", t / "outside");
  t.Link("w/filelink", t / "outside/keep.mid");
  t.Link("w/loop", ".");
  // A check that follows links would take this one for missing and leave it behind.
  t.Link("w/dangling", t / "nowhere");
  ClearFolder(t / "w");
  EXPECT_EQ(Tree(t / "w"), Items{});
  EXPECT_EQ(Tree(t / "outside"), (Items{"keep.mid", "sub", "sub/keep2"}));
}

TEST(ClearFolder, ALinkInTheFoldersPlaceIsNotFollowed) {
  TempFolder t;
  t.File("outside/keep.mid");
  t.File("outside/sub/keep2");
  t.Link("w", t / "outside");
  ClearFolder(t / "w");
  // With a trailing slash the system resolves the link itself, so this spelling could reach the
  // target even where the plain one does not.
  ClearFolder(t / "w/");
  EXPECT_EQ(Tree(t / "outside"), (Items{"keep.mid", "sub", "sub/keep2"}));
  EXPECT_TRUE(std::filesystem::is_symlink(t / "w"));
}

// A tree whose paths are longer than the system's limit (as an archive can
// leave one), with links to the outside at every depth: the whole tree goes,
// and nothing behind a link does.
TEST(ClearFolder, RemovesATreeDeeperThanThePathLimitAndNoLinksTarget) {
  TempFolder t;
  t.File("outside/keep.mid");
  t.Folder("w");
  const std::string step(200, 's');
  // No single path could name the deep folders, so each level is made relative to the open
  // descriptor of its parent, which is closed once the next is open.
  int fd = ::open((t / "w").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::size_t length = (t / "w").size();
  for (int depth = 0; depth < 40; ++depth) {  // 8,000 bytes and more
    ASSERT_EQ(::mkdirat(fd, step.c_str(), 0755), 0);
    ASSERT_EQ(::symlinkat((t / "outside").c_str(), fd, "link"), 0);
    const int file = ::openat(fd, "f.mid", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    const int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    ::close(fd);
    fd = next;
    length += step.size() + 1;
  }
  ::close(fd);
  // Guards the premise: 40 steps of 201 bytes add 8,040, against 4,096 for PATH_MAX on Linux.
  ASSERT_GT(length, static_cast<std::size_t>(PATH_MAX));
  ClearFolder(t / "w");
  EXPECT_EQ(Tree(t / "w"), Items{});
  EXPECT_EQ(Tree(t / "outside"), Items{"keep.mid"});
}

TEST(ClearFolder, MissingFolderOrAFileIsLeftAlone) {
  TempFolder t;
  t.File("file");
  ClearFolder(t / "missing");
  ClearFolder(t / "file");
  // Also shows that clearing a missing folder does not create it.
  EXPECT_EQ(Tree(t.Path()), Items{"file"});
}

TEST(FindFiles, SubfoldersMatchesComeBeforeTheFoldersOwn) {
  TempFolder t;
  t.File("M/a.mid");
  t.File("M/X/b.mid");
  t.File("M/Y/c.MID");
  t.File("M/Y/d.txt");
  t.File("M/X/deeper/e.Mid");
  for (const std::string& folder : {t / "M", t / "M/"}) {
    for (const std::string mask : {"*.mid", "*.MID"}) {
      // a.mid is in the list beforehand and is added again: duplicates are kept, and the result
      // counts the 4 additions, not the 6 entries.
      vcl::TStringList list({"already there", t / "M/a.mid"});
      EXPECT_EQ(FindFiles(folder, mask, list), 4) << folder << " " << mask;
      EXPECT_EQ(list.Items(), (Items{"already there", t / "M/a.mid", t / "M/X/deeper/e.Mid", t / "M/X/b.mid",
                                     t / "M/Y/c.MID", t / "M/a.mid"}))
          << folder << " " << mask;
    }
  }
}

// Several masks in one walk give what one search per mask in turn gives:
// each mask's matches together, subfolders first within them.
TEST(FindFiles, SeveralMasksListAsOneSearchPerMaskInTurn) {
  TempFolder t;
  for (const char* name : {"M/a.mid", "M/b.KAR", "M/c.midi", "M/X/d.kar", "M/X/e.MID", "M/X/Y/f.rmi",
                           "M/g.txt", "M/h.mid.bak", "M/X/.i.kar"})
    t.File(name);
  // *.MID takes neither c.midi nor h.mid.bak, and *.SMF matches nothing and adds nothing.
  const std::vector<std::string> masks = {"*.MID", "*.MIDI", "*.KAR", "*.RMI", "*.SMF"};
  vcl::TStringList oneByOne({"already there"});
  int count = 0;
  for (const std::string& mask : masks) count += FindFiles(t / "M", mask, oneByOne);
  vcl::TStringList together({"already there"});
  EXPECT_EQ(FindFiles(t / "M", masks, together), count);
  EXPECT_EQ(together.Items(), oneByOne.Items());
  EXPECT_EQ(together.Items(), (Items{"already there", t / "M/X/e.MID", t / "M/a.mid", t / "M/c.midi",
                                     t / "M/X/d.kar", t / "M/b.KAR", t / "M/X/Y/f.rmi"}));
}

TEST(FindFiles, PassesOverHiddenSystemFoldersAndLinksToFolders) {
  TempFolder t;
  t.File("M/.h.mid");
  t.File("M/.hid/in-hidden.mid");
  ASSERT_EQ(::mkfifo((t / "M/pipe.mid").c_str(), 0644), 0);
  // The name fits the mask, but only files are listed, so neither this folder nor the FIFO counts.
  t.Folder("M/folder.mid");
  t.File("outside/far.mid");
  t.Link("M/dirlink", t / "outside");
  t.Link("M/loop", ".");
  t.Link("M/filelink.mid", t / "outside/far.mid");
  ::chmod(t.File("M/ro.mid").c_str(), 0444);
  t.File("M/\xFF\xFE.mid");
  vcl::TStringList list;
  EXPECT_EQ(FindFiles(t / "M", "*.mid", list), 3);
  // A link to a file is a plain entry of its folder and is listed.
  EXPECT_EQ(list.Items(), (Items{t / "M/filelink.mid", t / "M/ro.mid", t / "M/\xFF\xFE.mid"}));
}

TEST(FindFiles, FileOrMissingFolderFindsNothing) {
  TempFolder t;
  const std::string file = t.File("a.mid");
  vcl::TStringList list;
  EXPECT_EQ(FindFiles(file, "*.mid", list), 0);
  EXPECT_EQ(FindFiles(t / "missing", "*.mid", list), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(FindFiles, UnreadableFolderIsPassedOver) {
  // Root reads every folder, so the walk runs as an unprivileged user in a
  // child process; the tree is made readable for that user.
  TempFolder t;
  ::chmod(t.Path().c_str(), 0755);
  t.File("M/a.mid");
  t.File("M/locked/hidden-from-us.mid");
  t.File("M/open/b.mid");
  // chmod is not subject to the umask, so the other user can surely enter these. The locked folder
  // loses its mode last, after its file has been made.
  for (const char* p : {"M", "M/locked", "M/open"}) ::chmod((t / p).c_str(), 0755);
  ::chmod((t / "M/locked").c_str(), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group goes first, since a process that has given up root may no longer change it. Status
    // 2 tells this failure from a short write, 3.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    vcl::TStringList list;
    const int n = FindFiles(t / "M", "*.mid", list);
    const std::string out = std::to_string(n) + "\n" + list.Text();
    ::_exit(::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  // Reading ends only when no write end is open, hence the parent's close before it. Reading
  // before waitpid keeps a child with a full pipe from blocking for good.
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(out, "2\n" + (t / "M/open/b.mid") + "\n" + (t / "M/a.mid") + "\n");
}

// A list that counts how often its entries are written.
class CountingList : public vcl::TStringList {
 public:
  using TStringList::TStringList;
  // Counts the write and hands it on, so the list still takes the new text.
  void Put(int index, const std::string& s) override {
    ++puts;
    TStringList::Put(index, s);
  }
  int puts = 0;
};

TEST(StripPrefix, CutsTheFirstOccurrenceWhereverItStands) {
  struct Case {
    std::string prefix;
    Items before, after;
  } cases[] = {
      {"/P/TEST/", {"/P/TEST/a.mid", "/P/TEST/sub/b.txt", "/D/x.mid"}, {"a.mid", "sub/b.txt", "/D/x.mid"}},
      {"", {"/P/TEST/a.mid", ""}, {"/P/TEST/a.mid", ""}},
      {"/P/TEST/", {"x/P/TEST/y", "/P/TEST//P/TEST/a", "/p/test/a"}, {"xy", "/P/TEST/a", "/p/test/a"}},
  };
  // Only the first occurrence goes: "/P/TEST//P/TEST/a" keeps "/P/TEST/a", and "x/P/TEST/y" closes
  // up to "xy". Case matters, so "/p/test/a" stays. Each entry is written exactly once, even when
  // its text does not change.
  for (const auto& c : cases) {
    CountingList list(c.before);
    StripPrefix(c.prefix, list);
    EXPECT_EQ(list.Items(), c.after) << c.prefix;
    EXPECT_EQ(list.puts, static_cast<int>(c.before.size())) << c.prefix;
  }
}

}  // namespace
