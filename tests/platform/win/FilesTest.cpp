/*
 * Checks the file layer against real entries in a temporary folder: mask matching, folder
 * searches, and deleting, creating and moving entries. Each test builds its own TempFolder, calls
 * the win functions on paths in it, then looks at the folder again to see what really changed. The
 * search tests mostly go through two helpers that run a whole search and collect its results.
 * Where a failure's reason matters, GetLastError is read straight after the failing call, before
 * another win call could replace it. Matching depends on the active code page, which is state
 * shared between tests, so a test that changes it must put UTF-8 back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;

// Every entry of a search as (name, attributes), in the order reported.
std::vector<std::pair<std::string, win::DWORD>> List(const std::string& pathAndMask, win::DWORD flags = 0) {
  std::vector<std::pair<std::string, win::DWORD>> out;
  win::WIN32_FIND_DATA data;
  win::HANDLE h = win::FindFirstFileEx(pathAndMask, &data, flags);
  // A search that cannot start gives an empty list, the same as one that finds nothing, so callers
  // that care about the reason call FindFirstFile themselves.
  if (h == win::INVALID_HANDLE_VALUE) return out;
  // The first find has already filled data, so the entry is stored before the next one is asked
  // for.
  do {
    out.emplace_back(data.cFileName, data.dwFileAttributes);
  } while (win::FindNextFile(h, &data));
  // FindNextFile returns false both at the end and on an error; only this code shows that the list
  // is complete. It is read before FindClose, which might set another.
  EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
  EXPECT_TRUE(win::FindClose(h));
  return out;
}

std::vector<std::string> Names(const std::string& pathAndMask) {
  std::vector<std::string> out;
  for (const auto& entry : List(pathAndMask)) out.push_back(entry.first);
  return out;
}

TEST(MatchesMask, WildcardRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"a.mid", "*.mid", true},
      {"A.MID", "*.mid", true},
      {"a.mid", "*.MID", true},
      {"a.midi", "*.mid", false},
      {"amid", "*.mid", false},
      {"readme", "*.*", true},
      {"a.b.c", "*.*", true},
      {".hidden", "*.*", true},
      {"readme", "readme.*", true},
      {"readme", "*.txt", false},
      {"x", "?", true},
      {"xy", "?", false},
      {"", "?", false},
      {".", "?", true},
      {"..", "*.*", true},
      {"aXbYb", "*b", true},
      {"abc", "a*c*", true},
      {"ab", "a*?b", false},
      {"axxb", "a*?b", true},
      {"a.mid", "", false},
      {"song1.mid", "song?.mid", true},
      {"song12.mid", "song?.mid", false},
      {"\xE8\xA1\xA8.mid", "?.mid", true},  // one UTF-8 character
      {"\xFF\xFE.mid", "??.mid", true},     // invalid bytes: one character each
      {"\xFF\xFE.mid", "*.MID", true},
      {".mid", "*.mid", true},
      {"mid", "*.mid", false},
      {"a.mid.txt", "*.mid", false},
      {"a.mid", "*", true},
      {"\xE6\x9B\xB2.Mid", "*.mid", true},  // 曲.Mid
      {"\xE6\x9B.mid", "*.mid", true},      // a cut UTF-8 character before it
  };
  // With "a*?b" the "?" must still consume one character after the star: "ab" has none left
  // between its ends, while in "axxb" the star takes one x and the "?" the other. "*.*" also
  // accepts names without a dot, but "*.mid" needs a real one.
  for (const auto& c : cases)
    EXPECT_EQ(win::MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(MatchesMask, DoubleByteCharactersUnderCodePage932) {
  // From here MatchesMask reads bytes as code page 932. The checks below are EXPECTs, so even a
  // failing one lets the test run on to the call that restores UTF-8.
  win::SetACP(win::CP_SHIFTJIS);
  // 表 is 0x95 0x5C: one character for "?".
  EXPECT_TRUE(win::MatchesMask("\x95\x5C.mid", "?.mid"));
  // ア is 0x83 0x41 and ャ is 0x83 0x61: their second bytes look like "A" and
  // "a" but belong to different characters, which never match by case.
  EXPECT_FALSE(win::MatchesMask("\x83\x41", "\x83\x61"));
  EXPECT_TRUE(win::MatchesMask("\x83\x41", "\x83\x41"));
  // Nor does a mask's tail match the second byte of a character ("*a"), and
  // a lead byte takes the "." after it.
  EXPECT_FALSE(win::MatchesMask("\x83\x41", "*a"));
  // 0x81 pairs with the "." (0x2E), so the name reads as x, one double-byte character, m, i, d,
  // and no dot is left for the mask.
  EXPECT_FALSE(win::MatchesMask("x\x81.mid", "*.mid"));
  EXPECT_TRUE(win::MatchesMask("\x95\x5C.MID", "*.mid"));
  win::SetACP(win::CP_UTF8);
  // The same bytes are four single characters in UTF-8, where "A" and "a" fold.
  EXPECT_TRUE(win::MatchesMask("\x83\x41", "\x83\x61"));
}

TEST(FindFirstFile, ReportsDotsFirstThenSortedNamesWithTheirAttributes) {
  TempFolder t;
  t.File("b.mid");
  t.File("A.MID");
  t.File(".hidden");
  t.Folder("sub");
  t.Link("link", t / "sub");
  // A pipe is neither a file nor a folder, which gives the search a case for the system attribute.
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0644), 0);
  ::chmod(t.File("ro.txt").c_str(), 0444);
  t.File("\xFF\xFE.bin");  // not UTF-8: carried unchanged
  using win::DWORD;
  const DWORD dir = win::FILE_ATTRIBUTE_DIRECTORY, arc = win::FILE_ATTRIBUTE_ARCHIVE;
  // After the two dot entries the names follow unsigned byte order: "." (0x2E), "A" (0x41), "b"
  // (0x62), and 0xFF last. The files were created in another order, so the sorting must come from
  // the search.
  const std::vector<std::pair<std::string, DWORD>> expected = {
      {".", dir},
      {"..", dir},
      {".hidden", arc | win::FILE_ATTRIBUTE_HIDDEN},
      {"A.MID", arc},
      {"b.mid", arc},
      {"link", arc},  // a link to a folder is a plain entry
      {"pipe", win::FILE_ATTRIBUTE_SYSTEM},
      {"ro.txt", arc | win::FILE_ATTRIBUTE_READONLY},
      {"sub", dir},
      {"\xFF\xFE.bin", arc},
  };
  EXPECT_EQ(List(t.Path() + "/*.*"), expected);
  // Asked for the kind only, the search gives the same minus the read-only bit.
  auto kinds = expected;
  // Only ro.txt carries this bit, so it is the one entry that changes, from archive plus read-only
  // to archive alone.
  for (auto& entry : kinds) entry.second &= ~win::FILE_ATTRIBUTE_READONLY;
  EXPECT_EQ(List(t.Path() + "/*.*", win::FIND_FIRST_EX_KIND_ONLY), kinds);
  EXPECT_EQ(Names(t.Path() + "/*.MiD"), (std::vector<std::string>{"A.MID", "b.mid"}));
  EXPECT_EQ(Names(t.Path() + "/.*"), (std::vector<std::string>{".", "..", ".hidden"}));
}

TEST(FindFirstFile, SizeOfAFile) {
  TempFolder t;
  // 70000 does not fit in 16 bits; a size cut to that width would come back as 4464.
  t.File("f", std::string(70000, 'z'));
  win::WIN32_FIND_DATA data;
  win::HANDLE h = win::FindFirstFile(t / "f", &data);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 70000u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  win::FindClose(h);
}

TEST(FindFirstFile, RootFolderHasNoDotEntries) {
  const auto names = Names("/*.*");
  ASSERT_FALSE(names.empty());
  // Dot entries are reported ahead of other names, so looking at the front of the list is enough.
  EXPECT_NE(names.front(), ".");
  EXPECT_NE(names.front(), "..");
}

TEST(FindFirstFile, FailuresGiveAnInvalidHandleAndAReason) {
  TempFolder t;
  t.File("only.txt");
  struct Case {
    std::string pathAndMask;
    win::DWORD error;
  } cases[] = {
      {t / "missing/*.*", win::ERROR_PATH_NOT_FOUND},
      {t / "only.txt/*.*", win::ERROR_PATH_NOT_FOUND},
      {t / "*.mid", win::ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    win::WIN32_FIND_DATA data;
    EXPECT_EQ(win::FindFirstFile(c.pathAndMask, &data), win::INVALID_HANDLE_VALUE) << c.pathAndMask;
    EXPECT_EQ(win::GetLastError(), c.error) << c.pathAndMask;
  }
}

TEST(FindFirstFile, EntryRemovedDuringTheSearchIsSkipped) {
  TempFolder t;
  t.File("a1");
  t.File("b1");
  t.File("c1");
  win::WIN32_FIND_DATA data;
  // "?1" leaves out "." and "..", so the first result is already a1.
  win::HANDLE h = win::FindFirstFile(t / "?1", &data);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.cFileName, "a1");
  ::unlink((t / "b1").c_str());
  ASSERT_TRUE(win::FindNextFile(h, &data));
  EXPECT_EQ(data.cFileName, "c1");
  EXPECT_FALSE(win::FindNextFile(h, &data));
  win::FindClose(h);
}

TEST(DeleteFile, RefusesReadOnlyFilesAndFoldersAndDeletesLinksAsLinks) {
  TempFolder t;
  t.File("plain");
  ::chmod(t.File("ro").c_str(), 0444);
  t.Folder("dir");
  t.File("target");
  t.Link("link", t / "target");
  t.Link("linkToRo", t / "ro");
  t.Link("linkToDir", t / "dir");

  EXPECT_TRUE(win::DeleteFile(t / "plain"));
  EXPECT_FALSE(t.Exists("plain"));

  // POSIX unlink looks at the permissions of the folder, not of the file, so this refusal has to
  // come from a check in DeleteFile itself.
  EXPECT_FALSE(win::DeleteFile(t / "ro"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(t.Exists("ro"));

  EXPECT_FALSE(win::DeleteFile(t / "dir"));
  EXPECT_TRUE(t.Exists("dir"));

  // The read-only and folder checks must apply to the link and not to what it points at; following
  // it would refuse the last two.
  for (const char* link : {"link", "linkToRo", "linkToDir"}) {
    EXPECT_TRUE(win::DeleteFile(t / link)) << link;
    EXPECT_FALSE(t.Exists(link)) << link;
  }
  EXPECT_TRUE(t.Exists("target"));
  EXPECT_TRUE(t.Exists("ro"));
  EXPECT_TRUE(t.Exists("dir"));

  EXPECT_FALSE(win::DeleteFile(t / "missing"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

TEST(Folders, CreateAndRemoveOnlyWhenAllowed) {
  TempFolder t;
  EXPECT_TRUE(win::CreateDirectory(t / "new"));
  EXPECT_FALSE(win::CreateDirectory(t / "new"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(win::CreateDirectory(t / "no/such/parent"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);

  t.File("full/f");
  EXPECT_FALSE(win::RemoveDirectory(t / "full"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_DIR_NOT_EMPTY);
  t.Link("link", t / "new");
  // The link leads to an empty folder that could be removed, so the refusal is due to the link
  // alone. The folder must survive for the removal below.
  EXPECT_FALSE(win::RemoveDirectory(t / "link"));
  EXPECT_TRUE(t.Exists("new"));
  EXPECT_FALSE(win::RemoveDirectory(t / "full/f"));
  EXPECT_TRUE(win::RemoveDirectory(t / "new"));
  EXPECT_FALSE(t.Exists("new"));
}

TEST(Folders, UniqueFoldersAreNewAndPrivate) {
  TempFolder t;
  const std::string a = win::CreateUniqueDirectory(t / "drop-");
  const std::string b = win::CreateUniqueDirectory(t / "drop-");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can only match at the start, so this tests that the new
  // path begins with the given prefix.
  EXPECT_EQ(a.rfind(t / "drop-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits and leaves the permissions: full access for the owner, none
  // for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(win::CreateUniqueDirectory(t / "no/such/drop-"), "");
  EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
}

TEST(MoveFile, RenamesAndNeverReplaces) {
  TempFolder t;
  const std::string from = t.File("a.lzh", "archive");
  t.File("taken", "mine");
  // A plain POSIX rename would silently replace the existing file, so the move has to refuse a
  // taken name, and the source must stay where it was.
  EXPECT_FALSE(win::MoveFile(from, t / "taken"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(t.Exists("a.lzh"));
  EXPECT_TRUE(win::MoveFile(from, t.Folder("sub") + "/a.lzh"));
  EXPECT_FALSE(t.Exists("a.lzh"));
  EXPECT_TRUE(t.Exists("sub/a.lzh"));
  t.Link("link", "sub");
  // The link itself moves, not the folder behind it. Its target is the relative "sub", which still
  // resolves because the new name is in the same folder.
  EXPECT_TRUE(win::MoveFile(t / "link", t / "moved"));
  EXPECT_TRUE(std::filesystem::is_symlink(t / "moved"));
  EXPECT_FALSE(win::MoveFile(t / "gone", t / "x"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

}  // namespace
