/*
 * Checks the functions that take paths apart as text: what counts as absolute, how "." and ".."
 * are resolved, and how folder, name and extension are split. Finding separators depends on the
 * active code page, so the last test switches to Shift-JIS and then back to UTF-8.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/win/CodePage.h"
#include "platform/win/Paths.h"

namespace {

std::string Cwd() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

TEST(Paths, AbsoluteOnlyWithLeadingSeparator) {
  EXPECT_TRUE(win::IsAbsolutePath("/"));
  EXPECT_TRUE(win::IsAbsolutePath("/usr/lib"));
  EXPECT_FALSE(win::IsAbsolutePath(""));
  EXPECT_FALSE(win::IsAbsolutePath("usr/lib"));
  EXPECT_FALSE(win::IsAbsolutePath("C:\\TEST"));
}

TEST(Paths, ExpandFileNameResolvesStepsTextually) {
  // ".." drops the step before it without asking the disk, and at the root it does nothing. A
  // trailing separator is kept, so "/a/b/" stays while "/a/b/.." becomes "/a". A relative path is
  // put below the current folder, but an empty one stays empty.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/a/b/../c", "/a/c"}, {"/a/./b//c", "/a/b/c"}, {"/a/b/", "/a/b/"},      {"/../..", "/"}, {"/", "/"},
      {"/a/b/..", "/a"},     {"x/y", Cwd() + "/x/y"}, {"./x/", Cwd() + "/x/"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(win::ExpandFileName(c.in), c.out) << c.in;
}

TEST(Paths, FolderNameAndExtensionParts) {
  // Only a dot after the last separator starts an extension: "/a.d/readme" has none, so ".ini" is
  // appended.
  struct Case {
    std::string path, folder, name, ext, changed;
  } cases[] = {
      {"/a/b.mid", "/a/", "b.mid", ".mid", "/a/b.ini"},
      {"/a.d/readme", "/a.d/", "readme", "", "/a.d/readme.ini"},
      {"/a/b.tar.gz", "/a/", "b.tar.gz", ".gz", "/a/b.tar.ini"},
      {"name", "", "name", "", "name.ini"},
      {"/a/", "/a/", "", "", "/a/.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(win::ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(win::ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(win::ChangeFileExt(c.path, ".ini"), c.changed) << c.path;
  }
}

TEST(Paths, SeparatorTestIsDoubleByteAware) {
  // Under code page 932 a separator byte can never be a second byte (those are
  // 0x40 and above), so "/" after a lead byte still separates; the check runs
  // the same rule as every other double-byte test.
  win::SetACP(win::CP_SHIFTJIS);
  // Byte 1 (0x5C) belongs to the character begun by 0x95; byte 2 is the real separator.
  const std::string s = "\x95\x5C/x";
  EXPECT_TRUE(win::IsPathDelimiter(s, 2));
  EXPECT_FALSE(win::IsPathDelimiter(s, 1));
  EXPECT_EQ(win::ExtractFileName(s), "x");
  win::SetACP(win::CP_UTF8);
}

}  // namespace
