// The command line builder and the path helpers: the builder's worked
// examples with this host's paths, its rules for values not given, and the
// double-byte rule for a trailing separator under code page 932.
#include <gtest/gtest.h>

#include <functional>

#include "archives/ARCHIVES.h"
#include "archives/FILTERS.h"
#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/CommandLine.h"
#include "platform/win/CodePage.h"

namespace {

struct BuilderCase {
  const char* name;
  std::function<void(TCmdOpt&)> calls;
  std::string expected;
};

// Each row starts from a new builder.
const BuilderCase kBuilderCases[] = {
    {"new builder", [](TCmdOpt&) {}, ""},
    {"add", [](TCmdOpt& c) { c.Add("-+"); }, " -+"},
    {"add empty", [](TCmdOpt& c) { c.Add(""); }, " "},
    {"int -1 skipped",
     [](TCmdOpt& c) {
       c.Add("-+");
       c.AddInt("x", 1);
       c.AddInt("a", -1);
     },
     " -+ -x1"},
    {"int zero", [](TCmdOpt& c) { c.AddInt("x", 0); }, " -x0"},
    {"int negative", [](TCmdOpt& c) { c.AddInt("x", -2); }, " -x-2"},
    {"int no name, then empty add",
     [](TCmdOpt& c) {
       c.AddInt("", 9);
       c.Add("");
     },
     " -9 "},
    {"str unset", [](TCmdOpt& c) { c.AddStr("jo", UnsetStr); }, ""},
    {"str named", [](TCmdOpt& c) { c.AddStr("jo", "abc"); }, " \"-joabc\""},
    {"str empty value", [](TCmdOpt& c) { c.AddStr("w", ""); }, " \"-w\""},
    {"str empty name and value", [](TCmdOpt& c) { c.AddStr("", ""); }, " \"\""},
    // A quote inside a quoted word is written twice.
    {"str doubles a quote", [](TCmdOpt& c) { c.AddStr("", "a\"b"); }, " \"a\"\"b\""},
    {"str named, quotes at both ends", [](TCmdOpt& c) { c.AddStr("jo", "\"x\""); }, " \"-jo\"\"x\"\"\""},
    {"dir holding quotes", [](TCmdOpt& c) { c.AddDir("", "/x\" \"/y"); }, " \"/x\"\" \"\"/y/\""},
    {"file with blank", [](TCmdOpt& c) { c.AddFile("", "/IN/A B.LZH"); }, " \"/IN/A B.LZH\""},
    {"file unset", [](TCmdOpt& c) { c.AddFile("", UnsetStr); }, ""},
    {"file empty", [](TCmdOpt& c) { c.AddFile("", ""); }, " \"\""},
    {"dirs",
     [](TCmdOpt& c) {
       c.AddDir("", "/OUT");
       c.AddDir("w", "/WORK/");
     },
     " \"/OUT/\" \"-w/WORK/\""},
    {"dir empty", [](TCmdOpt& c) { c.AddDir("", ""); }, ""},
    {"dir unset", [](TCmdOpt& c) { c.AddDir("w", UnsetStr); }, ""},
    {"dir root", [](TCmdOpt& c) { c.AddDir("", "/"); }, " \"/\""},
    {"dir without separator", [](TCmdOpt& c) { c.AddDir("", "/TMP"); }, " \"/TMP/\""},
    {"list empty", [](TCmdOpt& c) { c.AddList("jx", vcl::TStringList()); }, ""},
    {"list in order",
     [](TCmdOpt& c) {
       c.AddList("jx", vcl::TStringList({"B", "A"}));
     },
     " \"-jxB\" \"-jxA\""},
    {"unpack tail",
     [](TCmdOpt& c) {
       c.Add("");
       c.AddFile("", "/IN/A.LZH");
       c.AddDir("", "/APP/TEST/");
       c.Add("");
     },
     "  \"/IN/A.LZH\" \"/APP/TEST/\" "},
};

TEST(CmdOpt, BuildsEachRowExactly) {
  for (const BuilderCase& row : kBuilderCases) {
    TCmdOpt cmd;
    row.calls(cmd);
    EXPECT_EQ(cmd.CmdLine(), row.expected) << row.name;
  }
}

// Whatever bytes a Linux name holds, the libraries read back exactly the
// names the builder was given: the archive, the folder and each member.
TEST(CmdOpt, TheLibrariesReadBackEveryNameExactly) {
  const std::string names[] = {
      "/m/a\"b.lzh",
      "/t/x\" \"/some/folder/\" \"*\" \"/y.lzh",  // a drop that once named another folder
      "\"",
      "\"\"",
      "/m/ends in a quote\"",
      "/m/a b\tc.lzh",
      "/m/*.lzh",
      "/m/@list.lzh",
      "/m/line\nbreak\r\n.lzh",
      "/m/\x95\x5C\"\xff\xfe.lzh",  // CP932 bytes, one ending in 0x5C, before a quote
      "/m/\x95\x5C",
  };
  const archiver::CommandSyntax lha{{"x"}, "", {}};
  const archiver::CommandSyntax tar{{"x"}, "", {"-f", "-o"}};
  for (const std::string& name : names) {
    TCmdOpt positional;
    positional.Add("-+");
    positional.AddFile("", name);
    positional.AddDir("", name);
    positional.AddFile("", "m" + name);
    positional.Add("");
    archiver::ParsedCommand parsed;
    std::string error;
    ASSERT_EQ(archiver::ParseCommand("x" + positional.CmdLine(), lha, &parsed, &error), ARCHIVER_OK) << name;
    EXPECT_EQ(parsed.archive, name);
    EXPECT_EQ(parsed.destination, name + "/");
    EXPECT_EQ(parsed.members, std::vector<std::string>{"m" + name});
    EXPECT_EQ(parsed.switches, std::vector<std::string>{"-+"}) << name;

    TCmdOpt switches;
    switches.Add("-f");
    switches.AddFile("", name);
    switches.Add("-o");
    switches.AddDir("", name);
    ASSERT_EQ(archiver::ParseCommand("x" + switches.CmdLine(), tar, &parsed, &error), ARCHIVER_OK) << name;
    EXPECT_EQ(parsed.archive, name);
    EXPECT_EQ(parsed.destination, name + "/");
    EXPECT_TRUE(parsed.members.empty()) << name;
  }
}

class CodePage932 : public testing::Test {
 protected:
  void SetUp() override { win::SetACP(win::CP_SHIFTJIS); }
  void TearDown() override { win::SetACP(win::CP_UTF8); }
};

TEST(LastChar, IsTheLastByteWithoutLeadBytes) {
  EXPECT_EQ(LastChar("ab\x95\x5C"), '\x5C');
  EXPECT_EQ(LastChar("/"), '/');
  EXPECT_EQ(LastChar("/D/\x81/"), '/');
}

TEST_F(CodePage932, LastCharTakesATwoByteCharacterWhole) {
  struct {
    std::string text;
    char last;
  } rows[] = {
      {"ab\x95\x5C", '\x95'},  // 表: 0x5C is its second byte
      {"/D/\x81/", '\x81'},    // odd run of lead bytes: "/" is a second byte
      {"/D/\x81\x81/", '/'},   // even run: "/" stands alone
      {"\x81/", '\x81'},       // the run reaches the start of the string
      {"/TMP/", '/'},         {"x", 'x'},
  };
  for (const auto& row : rows) EXPECT_EQ(LastChar(row.text), row.last) << row.text;
}

TEST_F(CodePage932, AddDirAndJoinPathAddASeparatorAfterATwoByteCharacter) {
  TCmdOpt cmd;
  cmd.AddDir("", "/D/\x81/");
  cmd.AddDir("", "/D/\x81\x81/");
  EXPECT_EQ(cmd.CmdLine(), " \"/D/\x81//\" \"/D/\x81\x81/\"");
  EXPECT_EQ(JoinPath("/D/\x81/", "A.EXE"), "/D/\x81//A.EXE");
  EXPECT_EQ(JoinPath("/D/\x95\x5C", "A.EXE"), "/D/\x95\x5C/A.EXE");
}

TEST(JoinPath, PlacesTheNameInTheFolder) {
  EXPECT_EQ(JoinPath("", "A.EXE"), "A.EXE");
  EXPECT_EQ(JoinPath("/OUT", "A.EXE"), "/OUT/A.EXE");
  EXPECT_EQ(JoinPath("/OUT/", "A.EXE"), "/OUT/A.EXE");
}

}  // namespace
