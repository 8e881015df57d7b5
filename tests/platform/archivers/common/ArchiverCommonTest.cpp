// The common core of the archiver libraries, tested without a library
// around it: each table row names the case it stands for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Budget.h"
#include "platform/archivers/common/Command.h"
#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/NameCodec.h"
#include "platform/archivers/common/OutputLog.h"
#include "platform/archivers/common/SafePath.h"
#include "platform/archivers/common/Walk.h"

namespace archiver {
namespace {

// Each syntax holds the command words it accepts, the command assumed when a line has none, and
// the words that announce the archive and the destination. Where that last part is empty, the two
// are found by position.
const CommandSyntax kLha{{"x", "u", "d", "s"}, "", {}};
const CommandSyntax kZip{{"-x"}, "", {}};
// Only here is "-o" the word before the destination; under kZip the same "-o" is an ordinary
// switch and ends up in the switch list.
const CommandSyntax kTar{{"x", "c"}, "", {"-f", "-o"}};
const CommandSyntax kRar{{"-x", "-e"}, "", {}};
// With "a" as the default command, a line that starts straight with switches is still valid: " -S
// -D ..." parses as "a". The other syntaxes have an empty default.
const CommandSyntax kZipPack{{"-d"}, "a", {}};

// One driver line and the fields it must parse into. Expected paths are written without their
// quotes, and an empty destination means that the line named no folder.
struct ParseRow {
  const char* name;
  const CommandSyntax* syntax;
  const char* line;
  std::string command;
  std::vector<std::string> switches;
  std::string archive;
  std::string destination;
  std::vector<std::string> members;
};

// By position, the first word that is no switch is the archive, and the next is the destination
// only if it ends in "/": "/p/TEST/" is a folder, while "/d" and "x.mid" are members. After "-o"
// the word is a folder in any case, so "/p/TEST" gains its "/". A quoted word that begins with "-"
// is still a switch. In the last row the empty word follows the archive, so the destination stays
// empty and "/p/" counts as a member.
TEST(ParseCommand, DriverLines) {
  const ParseRow rows[] = {
      {"lha unpack",
       &kLha,
       "x -+ -x1  \"/m/song.lzh\" \"/p/TEST/\" ",
       "x",
       {"-+", "-x1"},
       "/m/song.lzh",
       "/p/TEST/",
       {}},
      {"zip unpack", &kZip, "-x  \"/m/song.zip\" \"/p/TEST/\" ", "-x", {}, "/m/song.zip", "/p/TEST/", {}},
      {"zip junk overwrite",
       &kZip,
       "-x -o --i -j  \"/m/song.zip\" \"/p/TEST/\" ",
       "-x",
       {"-o", "--i", "-j"},
       "/m/song.zip",
       "/p/TEST/",
       {}},
      {"tar unpack",
       &kTar,
       "x --use-directory=1 -z  -f \"/m/a.tgz\" -o \"/p/TEST/\" ",
       "x",
       {"--use-directory=1", "-z"},
       "/m/a.tgz",
       "/p/TEST/",
       {}},
      {"tar folder without its separator",
       &kTar,
       "x  -f \"/m/a.tar\" -o \"/p/TEST\" ",
       "x",
       {},
       "/m/a.tar",
       "/p/TEST/",
       {}},
      {"tar without folder", &kTar, "x  -f \"/m/a.tar\" \"m1\" ", "x", {}, "/m/a.tar", "", {"m1"}},
      {"tar without -f and -o", &kTar, "x \"/m/a.tar\" \"/p/\" \"m1\"", "x", {}, "/m/a.tar", "/p/", {"m1"}},
      {"rar unpack", &kRar, "-x -u  \"/m/a.rar\" \"/p/TEST/\" ", "-x", {"-u"}, "/m/a.rar", "/p/TEST/", {}},
      {"blanks inside quotes",
       &kZip,
       "-x  \"/m/a b.zip\" \"/p/T T/\" \"x y.mid\" \"z.mid\" ",
       "-x",
       {},
       "/m/a b.zip",
       "/p/T T/",
       {"x y.mid", "z.mid"}},
      {"no folder word",
       &kZipPack,
       "-d -D  \"/m/a.zip\" \"x.mid\" ",
       "-d",
       {"-D"},
       "/m/a.zip",
       "",
       {"x.mid"}},
      {"no command word",
       &kZipPack,
       " -S -D  \"/m/a.zip\" \"/base/\" \"f.mid\" ",
       "a",
       {"-S", "-D"},
       "/m/a.zip",
       "/base/",
       {"f.mid"}},
      {"quoted named switch", &kLha, "x \"-w/tmp/w/\" \"a.lzh\"", "x", {"-w/tmp/w/"}, "a.lzh", "", {}},
      {"unquoted words", &kZip, "-x a.zip /d", "-x", {}, "a.zip", "", {"/d"}},
      // Inside quotes a doubled quote is one quote character; outside quotes
      // "" is still an empty quoted stretch.
      {"doubled quotes",
       &kLha,
       "x \"/m/x\"\" \"\"/f/\"\" \"\"*\"\" \"\"/y.lzh\" \"/p/TEST/\" \"a\"\"\" \"\"\"\"",
       "x",
       {},
       "/m/x\" \"/f/\" \"*\" \"/y.lzh",
       "/p/TEST/",
       {"a\"", "\""}},
      {"empty quoted stretches outside quotes", &kLha, "x a\"\"b \"\" \"/p/\"", "x", {}, "ab", "", {"/p/"}},
  };
  // Each row gets a fresh ParsedCommand, so switches or members of one line cannot show up in the
  // next.
  for (const ParseRow& row : rows) {
    ParsedCommand parsed;
    std::string error;
    // The fields mean something only after a successful parse, so a refusal ends the whole test
    // here; the comparisons below let the remaining rows run.
    ASSERT_EQ(ParseCommand(row.line, *row.syntax, &parsed, &error), ARCHIVER_OK) << row.name << ": " << error;
    EXPECT_EQ(parsed.command, row.command) << row.name;
    EXPECT_EQ(parsed.switches, row.switches) << row.name;
    EXPECT_EQ(parsed.archive, row.archive) << row.name;
    EXPECT_EQ(parsed.destination, row.destination) << row.name;
    EXPECT_EQ(parsed.members, row.members) << row.name;
  }
}

// All lines are parsed with kZip, which has no default command, so a first word outside its list
// is refused. Quoting matters for that word: "-x" in quotes is no command. A response file that
// cannot be found has its own code, apart from the malformed lines.
TEST(ParseCommand, RefusesWhatItCannotRun) {
  const struct {
    const char* name;
    const char* line;
    int code;
  } rows[] = {
      {"empty", "", ARCHIVER_ERROR_COMMAND},
      {"blanks", "   ", ARCHIVER_ERROR_COMMAND},
      {"unknown command", "q \"/m/a.zip\"", ARCHIVER_ERROR_COMMAND},
      {"quoted command word", "\"-x\" \"/m/a.zip\"", ARCHIVER_ERROR_COMMAND},
      {"no archive", "-x -o", ARCHIVER_ERROR_COMMAND},
      {"missing response file", "-x \"/m/a.zip\" \"/d/\" \"@/nonexistent/list.txt\"",
       ARCHIVER_ERROR_NOT_FOUND},
  };
  for (const auto& row : rows) {
    ParsedCommand parsed;
    std::string error;
    EXPECT_EQ(ParseCommand(row.line, kZip, &parsed, &error), row.code) << row.name;
    // A refusal must come with a text as well as a code.
    EXPECT_FALSE(error.empty()) << row.name;
  }
}

// Names in a response file end at CR LF or LF, and an empty line gives no name. Quotes protect
// what is inside them: the line break in "two\r\nlines.mid" and the blanks of " blank .mid" stay,
// while the blanks around the quotes go. The names take the place of the "@" word, so "first.mid"
// from the line itself stays in front.
TEST(ParseCommand, ResponseFileNamesReplaceTheWord) {
  char dir[] = "/tmp/orvella-parse-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string list = std::string(dir) + "/list.txt";
  // The stream is a temporary that closes at the end of this statement, so the list is completely
  // on disk before ParseCommand reads it. Binary mode keeps the CR LF pairs as written.
  std::ofstream(list, std::ios::binary)
      << "\"a b.mid\"\r\n\"sub/c.mid\"\r\n\r\nplain.mid\n"
      << "\"q\"\"uote.mid\"\r\n\"two\r\nlines.mid\"\r\n  \" blank .mid\"  \r\n";
  ParsedCommand parsed;
  std::string error;
  std::string line = "-x  \"/m/a.zip\" \"/d/\" \"first.mid\" \"@" + list + "\" ";
  ASSERT_EQ(ParseCommand(line, kZip, &parsed, &error), ARCHIVER_OK) << error;
  EXPECT_EQ(parsed.members, (std::vector<std::string>{"first.mid", "a b.mid", "sub/c.mid", "plain.mid",
                                                      "q\"uote.mid", "two\r\nlines.mid", " blank .mid"}));
  // The list has to go first, since rmdir removes only an empty folder.
  unlink(list.c_str());
  rmdir(dir);
}

TEST(ParseCommand, SwitchValuesAndBudgetSwitches) {
  ParsedCommand parsed;
  std::string error;
  ASSERT_EQ(ParseCommand("x --use-directory=0 --max-bytes=100 --max-members=99999999 -f a.tar", kTar, &parsed,
                         &error),
            ARCHIVER_OK);
  // The prefix is passed with its "=" and the rest of the switch comes back as text. A switch that
  // is absent gives no value, which differs from one set to "0".
  EXPECT_EQ(parsed.Value("--use-directory="), "0");
  EXPECT_FALSE(parsed.Value("--check-all-path=").has_value());
  // A budget switch can only tighten: 100 bytes is taken as given, while 99999999 members falls
  // back to ARCHIVER_BUDGET_MEMBERS.
  BudgetLimits limits = LimitsFor(parsed);
  EXPECT_EQ(limits.bytes, 100u);
  EXPECT_EQ(limits.members, ARCHIVER_BUDGET_MEMBERS) << "a budget switch never raises a limit";
}

// Both "/" and "\" separate steps. Empty and "." steps are dropped, so "./a//b/./c.mid" becomes
// "a/b/c.mid". A ".." step is refused rather than resolved, even in "a/..", which would not leave
// the folder; only a whole step counts, so "a..b/..c" passes. A letter and colon make a drive name
// even with no separator after them, as in "c:x.txt".
TEST(CleanMemberName, Table) {
  const struct {
    const char* name;
    NameVerdict verdict;
    const char* relative;
  } rows[] = {
      {"song.mid", NameVerdict::kOk, "song.mid"},
      {"a/b/c.mid", NameVerdict::kOk, "a/b/c.mid"},
      {"./a//b/./c.mid", NameVerdict::kOk, "a/b/c.mid"},
      {"dir\\file.txt", NameVerdict::kOk, "dir/file.txt"},
      {"folder/", NameVerdict::kOk, "folder"},
      {"a..b/..c", NameVerdict::kOk, "a..b/..c"},
      {"", NameVerdict::kEmpty, nullptr},
      {"./", NameVerdict::kEmpty, nullptr},
      {"/etc/passwd", NameVerdict::kAbsolute, nullptr},
      {"\\\\server\\share\\x", NameVerdict::kAbsolute, nullptr},
      {"\\x", NameVerdict::kAbsolute, nullptr},
      {"C:/x.txt", NameVerdict::kDrive, nullptr},
      {"c:x.txt", NameVerdict::kDrive, nullptr},
      {"Z:\\x.txt", NameVerdict::kDrive, nullptr},
      {"../x", NameVerdict::kDotDot, nullptr},
      {"a/../../x", NameVerdict::kDotDot, nullptr},
      {"a/..", NameVerdict::kDotDot, nullptr},
      {"..\\..\\x", NameVerdict::kDotDot, nullptr},
      {"sub\\..\\..\\x", NameVerdict::kDotDot, nullptr},
  };
  for (const auto& row : rows) {
    // The starting value makes an accepted name fail its row if the function forgets to write the
    // result.
    std::string relative = "unchanged";
    EXPECT_EQ(CleanMemberName(row.name, &relative), row.verdict) << row.name;
    // Only accepted names have an expected path; for a refused one the test leaves open what the
    // output holds.
    if (row.relative) {
      EXPECT_EQ(relative, row.relative) << row.name;
    }
  }
  std::string deep;
  // The third argument limits the folders above the file, and the file's own name does not count:
  // "a/b/f" has two and passes a limit of 2, "a/b/c/f" has three and does not. The 70 folders here
  // exceed 64.
  for (int i = 0; i < 70; ++i) deep += "d/";
  std::string relative;
  EXPECT_EQ(CleanMemberName(deep + "f", &relative, 64), NameVerdict::kTooDeep);
  EXPECT_EQ(CleanMemberName("a/b/f", &relative, 2), NameVerdict::kOk);
  EXPECT_EQ(CleanMemberName("a/b/c/f", &relative, 2), NameVerdict::kTooDeep);
  // A zero byte would end the name early on disk: "..\0x" would become "..".
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal; as a plain C string the name would end at the
  // zero byte and the check would never see it.
  EXPECT_EQ(CleanMemberName("..\0x/evil.txt"sv, &relative), NameVerdict::kNulByte);
  EXPECT_EQ(CleanMemberName("ok\0"sv, &relative), NameVerdict::kNulByte);
}

// A target is followed from the folder that holds the link: "../file.txt" from "sub/link" stays
// inside, "../../victim" climbs out. A ".." after a named step is refused even where the text
// stays inside, as in "a/../b": if "a" is itself a link, ".." leads somewhere the text does not
// show. Absolute, drive, backslash and empty targets are refused too.
TEST(LinkStaysInside, Table) {
  const struct {
    const char* link;
    const char* target;
    bool inside;
  } rows[] = {
      {"link", "file.txt", true},
      {"sub/link", "../file.txt", true},
      {"sub/deeper/link", "../../file.txt", true},
      {"link", ".", true},
      {"link", "..", false},
      {"link", "../victim", false},
      {"sub/link", "../../victim", false},
      {"link", "/tmp", false},
      {"link", "C:/x", false},
      {"link", "a/../../x", false},
      {"link", "a/../b", false},
      {"link", "..\\victim", false},
      {"link", "", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(LinkStaysInside(row.link, row.target), row.inside) << row.link << " -> " << row.target;
}

// The size counts the closing zero, and a character is never cut. The text has 7 bytes: size 5
// leaves room for 4, which would split "曲", so only "ab" is copied; size 6 fits "ab曲", and size 8
// is the first to fit everything.
TEST(CopyOutput, NeverMoreThanTheSizeAlwaysTerminated) {
  const std::string text = "ab曲cd";  // "曲" is three bytes at offsets 2..4
  const struct {
    uint32_t size;
    const char* expected;
  } rows[] = {{1, ""},   {2, "a"},    {3, "ab"},     {4, "ab"},
              {5, "ab"}, {6, "ab曲"}, {8, "ab曲cd"}, {100, "ab曲cd"}};
  for (const auto& row : rows) {
    char buffer[128];
    // The filler makes a write past the end visible at buffer[row.size]. The largest size, 100,
    // keeps that index inside the 128 bytes.
    std::memset(buffer, '#', sizeof buffer);
    CopyOutput(text, buffer, row.size);
    EXPECT_STREQ(buffer, row.expected) << "size " << row.size;
    EXPECT_EQ(buffer[row.size], '#') << "byte past the size was written, size " << row.size;
  }
  CopyOutput(text, nullptr, 0);  // a null buffer of size 0 is left alone
}

// With their line ends the lines come to 3000 x 1001 = 3,003,000 bytes, well over the 2 MiB
// (2,097,152 bytes) that the log may hold. The extra 64 bytes leave room for the closing note
// about the lines left out.
TEST(OutputLog, LongLogsAreSummarised) {
  OutputLog log;
  std::string line(1000, 'x');
  for (int i = 0; i < 3000; ++i) log.Line(line);
  EXPECT_LE(log.Text().size(), (2u << 20) + 64);
  EXPECT_NE(log.Text().find("more lines)"), std::string::npos);
}

// However long the progress before them, the lines about a problem and the
// count at the end reach a small buffer; a text that fits comes whole.
TEST(OutputLog, ProblemLinesComeThroughPastTheProgress) {
  OutputLog log;
  // Each line takes at least 26 bytes, so the progress alone exceeds 2.6 million bytes. That is
  // past the 2 MiB limit on the kept text, and the lines logged after it must survive even so.
  for (int i = 0; i < 100000; ++i)
    log.Line("extracted set" + std::to_string(i / 100) + "/piece" + std::to_string(i) + ".mid");
  log.Line("refused ../x: '..' step");
  log.Line("stopped: more than 300 seconds (budget)");
  log.Line("100000 file(s) extracted");
  char buffer[8192];
  log.CopyTo(buffer, sizeof buffer);
  const std::string got = buffer;
  EXPECT_NE(
      got.find(
          "refused ../x: '..' step\nstopped: more than 300 seconds (budget)\n100000 file(s) extracted\n"),
      std::string::npos)
      << got;
  EXPECT_EQ(got.find("extracted set"), std::string::npos) << got;
  EXPECT_NE(got.find(" progress lines left out)"), std::string::npos) << got;

  // The other side of the rule: nothing is left out here, so no note about missing lines may
  // appear either.
  OutputLog shortLog;
  shortLog.Line("extracted a.mid");
  shortLog.Line("1 file(s) extracted");
  shortLog.CopyTo(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "extracted a.mid\n1 file(s) extracted\n");
}

TEST(MatchPattern, Table) {
  const struct {
    const char* pattern;
    const char* path;
    bool match;
  } rows[] = {
      {nullptr, "a/b.mid", true},         {"*", "a/b.mid", true},       {"*.*", "noext", true},
      {"*.mid", "a/b.mid", true},         {"*.MID", "a/B.mid", true},   {"*.mid", "a/b.txt", false},
      {"b.mid", "a/b.mid", true},         {"a/*.mid", "a/b.mid", true}, {"a/*.mid", "c/b.mid", false},
      {"?.mid", "x/b.mid", true},         {"??.mid", "x/b.mid", false}, {"a\\b.mid", "a/b.mid", true},
      {"*/deep/*", "s/deep/l.mid", true}, {"s*d", "song.mid", true},    {"s*x", "song.mid", false},
  };
  for (const auto& row : rows) {
    // The null row is tested as an empty pattern, which matches everything; the failure text
    // replaces null as well, since a null string must not be streamed.
    EXPECT_EQ(MatchPattern(row.pattern ? row.pattern : "", row.path), row.match)
        << (row.pattern ? row.pattern : "(null)") << " ~ " << row.path;
  }
}

// FindFirst sets the pattern and FindNext goes on with it, which is why "sub/b.txt" is passed
// over.
TEST(WalkTable, WalksWithPatternAndRefusesUnknownHandles) {
  WalkTable table;
  std::vector<Member> members(3);
  members[0].name = "a.mid";
  members[1].name = "sub/b.txt";
  members[2].name = "sub/c.mid";
  members[2].originalSize = 42;
  HARC h = table.Open(members);
  ASSERT_NE(h, 0u);
  ARCHIVER_MEMBER_INFO info;
  ASSERT_EQ(table.FindFirst(h, "*.mid", &info), 0);
  EXPECT_STREQ(info.fileName, "a.mid");
  ASSERT_EQ(table.FindNext(h, &info), 0);
  EXPECT_STREQ(info.fileName, "sub/c.mid");
  EXPECT_EQ(info.originalSize, 42u);
  // The end is a lasting state: asking again gives the same code and does not start over.
  EXPECT_EQ(table.FindNext(h, &info), ARCHIVER_FIND_END);
  EXPECT_EQ(table.FindNext(h, &info), ARCHIVER_FIND_END);
  // The handle is valid here; it is the missing result structure that gets the handle error.
  EXPECT_EQ(table.FindFirst(h, nullptr, nullptr), ARCHIVER_ERROR_HANDLE);
  // An empty archive still has a handle of its own, and its walk ends at the first call.
  HARC second = table.Open({});
  EXPECT_NE(second, h);
  EXPECT_EQ(table.FindFirst(second, "*", &info), ARCHIVER_FIND_END);
  EXPECT_EQ(table.Close(h), ARCHIVER_OK);
  // A closed handle is unknown from then on, both for closing and for walking, and zero is refused
  // like any other unknown handle.
  EXPECT_EQ(table.Close(h), ARCHIVER_ERROR_HANDLE);
  EXPECT_EQ(table.FindNext(h, &info), ARCHIVER_ERROR_HANDLE);
  EXPECT_EQ(table.Close(0), ARCHIVER_ERROR_HANDLE);
}

// The limits are given as bytes first, then members, with seconds as the fourth value. Reaching a
// limit is allowed, passing it is not: two members fit a limit of 2 and the third is refused.
// Refused bytes are not counted, so after 60 + 41 against 100 the total stays at 60.
TEST(Budget, StopsAtTheLimits) {
  Budget budget({100, 2, 64});
  EXPECT_TRUE(budget.AddBytes(60));
  EXPECT_FALSE(budget.AddBytes(41));
  EXPECT_TRUE(budget.Exceeded());
  EXPECT_EQ(budget.BytesWritten(), 60u);
  Budget members({100, 2, 64});
  EXPECT_TRUE(members.AddMember());
  EXPECT_TRUE(members.AddMember());
  EXPECT_FALSE(members.AddMember());
  EXPECT_NE(members.Reason().find("members"), std::string::npos);
  Budget huge;
  EXPECT_FALSE(huge.AddBytes(UINT64_MAX)) << "an overflowing count must not wrap";
  // The limit is zero seconds, and the 2 ms pause makes sure that some time has passed. One member
  // and one byte are within the other limits, so only the clock can refuse them.
  Budget late({100, 2, 64, 0});
  usleep(2000);
  EXPECT_FALSE(late.AddMember());
  EXPECT_FALSE(late.AddBytes(1));
  EXPECT_EQ(late.Reason(), "stopped: more than 0 seconds (budget)");
  Budget inTime({100, 2, 64, 60});
  EXPECT_TRUE(inTime.AddMember());
  EXPECT_TRUE(inTime.AddBytes(1));
}

TEST(MemberNames, Cp932UnlessMarkedUtf8) {
  const std::string sjisSo = "\x83\x5c";  // "ソ": its second byte is "\"
  // Names must be decoded before they are split into steps: CleanMemberName takes "\" as a
  // separator, and the second byte of "ソ" would cut the name in two.
  EXPECT_EQ(MemberNameToUtf8("\x8b\xc8/" + sjisSo + ".mid", false), "曲/ソ.mid");
  EXPECT_EQ(MemberNameToUtf8("曲.mid", true), "曲.mid");
  EXPECT_EQ(MemberNameToUtf8("plain.mid", false), "plain.mid");
  EXPECT_EQ(MemberNameToUtf8("\x8b\xc8", true), "曲") << "a false UTF-8 mark falls back to CP932";
  std::string broken = MemberNameToUtf8("a\x81", false);  // a lead byte with no second byte
  EXPECT_TRUE(IsValidUtf8(broken)) << broken;
  // The incomplete character is replaced with "_", so the result is valid UTF-8 and the file still
  // gets a name.
  EXPECT_EQ(broken, "a_");
  // Without a mark the bytes decide: valid UTF-8 is kept as it is, and anything else is read as
  // CP932. The byte 0x8b cannot begin a UTF-8 character, so the second name is converted.
  EXPECT_EQ(GuessNameToUtf8("曲.mid"), "曲.mid");
  EXPECT_EQ(GuessNameToUtf8("\x8b\xc8.mid"), "曲.mid");
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));      // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));  // a surrogate
}

TEST(Destination, RefusesLinksOnTheWay) {
  char dir[] = "/tmp/orvella-dest-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string root = dir;
  ASSERT_EQ(mkdir((root + "/victim").c_str(), 0755), 0);
  Destination destination;
  std::string error;
  // Neither "dest" nor "new" exists yet; Open has to make both.
  ASSERT_TRUE(destination.Open(root + "/dest/new/", &error)) << error;
  // From dest/new this leads to the existing folder "victim", so a member written through "link"
  // would land outside the destination. The second link points at a file that does not exist,
  // which an ordinary open for writing would create there.
  ASSERT_EQ(symlink("../../victim", (root + "/dest/new/link").c_str()), 0);
  ASSERT_EQ(symlink("../../victim/f", (root + "/dest/new/file").c_str()), 0);
  MemberFile file;
  EXPECT_EQ(destination.Begin("link/x.txt", true, &file, &error), OutputResult::kUnsafe);
  // A link at the member's place is refused, at the latest when the file
  // would take its place; the link stays as it was.
  OutputResult atLink = destination.Begin("file", true, &file, &error);
  if (atLink == OutputResult::kOk) {
    ASSERT_TRUE(file.Append("x", 1));
    atLink = destination.Commit(&file, nullptr, &error);
  }
  EXPECT_EQ(atLink, OutputResult::kUnsafe);
  char text[64] = {};
  // The target "../../victim/f" is 14 characters long, so this length shows that the link is still
  // in place and was not replaced by a file.
  EXPECT_EQ(readlink((root + "/dest/new/file").c_str(), text, sizeof text - 1), 14);
  EXPECT_EQ(destination.MakeFolders("link/sub", &error), OutputResult::kUnsafe);
  EXPECT_EQ(destination.MakeLink("link/l", "x", true, &error), OutputResult::kUnsafe);
  // The second argument allows replacing. With false, the first member goes in because nothing has
  // its name, and the same call after the commit gives kExists.
  ASSERT_EQ(destination.Begin("ok/x.txt", false, &file, &error), OutputResult::kOk);
  ASSERT_TRUE(file.Append("old", 3));
  EXPECT_EQ(destination.Commit(&file, nullptr, &error), OutputResult::kOk) << error;
  EXPECT_EQ(destination.Begin("ok/x.txt", false, &file, &error), OutputResult::kExists);
  // Until it is committed, a new file never touches the one of its name.
  ASSERT_EQ(destination.Begin("ok/x.txt", true, &file, &error), OutputResult::kOk);
  ASSERT_TRUE(file.Append("new!", 4));
  struct stat st;
  // Four bytes are already appended, but the size under the member's name is still the 3 of "old";
  // Discard must leave it so.
  ASSERT_EQ(stat((root + "/dest/new/ok/x.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  file.Discard();
  ASSERT_EQ(stat((root + "/dest/new/ok/x.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  ASSERT_EQ(destination.Begin("ok/x.txt", true, &file, &error), OutputResult::kOk);
  ASSERT_TRUE(file.Append("new!", 4));
  struct timespec when = {1704164645, 0};
  EXPECT_EQ(destination.Commit(&file, &when, &error), OutputResult::kOk) << error;
  // Only the member itself is left in its folder: no temporary names.
  EXPECT_EQ(std::system(("test \"$(ls -A " + root + "/dest/new/ok)\" = x.txt").c_str()), 0);
  // A path longer than the system's limit is refused before anything is made.
  std::string deep;
  // Every step is 250 characters, which Linux allows, but 20 of them with separators make 5020,
  // over its path limit of 4096. The single name of 300 fails on the limit of 255 per name
  // instead.
  for (int i = 0; i < 20; ++i) deep += std::string(250, 'd') + "/";
  EXPECT_EQ(destination.Begin(deep + "x", true, &file, &error), OutputResult::kUnsafe);
  EXPECT_EQ(destination.MakeFolders(deep, &error), OutputResult::kUnsafe);
  EXPECT_EQ(destination.Begin(std::string(300, 'n'), true, &file, &error), OutputResult::kUnsafe);
  // The first folder of the long path could have been made, so its absence shows that the length
  // is checked before any folder is created.
  EXPECT_EQ(access((root + "/dest/new/" + std::string(250, 'd')).c_str(), F_OK), -1);
  ASSERT_EQ(stat((root + "/dest/new/ok/x.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1704164645);
  // Nothing may have reached the folder behind the links through any of the calls above.
  EXPECT_EQ(access((root + "/victim/x.txt").c_str(), F_OK), -1);
  EXPECT_EQ(access((root + "/victim/f").c_str(), F_OK), -1);
  std::string cmd = "rm -rf " + root;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The codes rank OK, UNSAFE, BUDGET, WRITE, from mildest to gravest. The graver one stands second
// in the first two lines and first in the last two, so neither position can win by itself.
TEST(Worse, FatalCodesWin) {
  EXPECT_EQ(Worse(ARCHIVER_OK, ARCHIVER_ERROR_UNSAFE), ARCHIVER_ERROR_UNSAFE);
  EXPECT_EQ(Worse(ARCHIVER_ERROR_UNSAFE, ARCHIVER_ERROR_WRITE), ARCHIVER_ERROR_WRITE);
  EXPECT_EQ(Worse(ARCHIVER_ERROR_WRITE, ARCHIVER_ERROR_BUDGET), ARCHIVER_ERROR_WRITE);
  EXPECT_EQ(Worse(ARCHIVER_ERROR_BUDGET, ARCHIVER_ERROR_UNSAFE), ARCHIVER_ERROR_BUDGET);
}

}  // namespace
}  // namespace archiver
