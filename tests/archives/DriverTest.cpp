// The LHA, CAB, ARJ and RAR drivers against the library doubles: their
// command lines, the buffer and handle rules, library loading and entry
// look-up, the walk, the probes, and the operations they do not provide.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "archives/ARCHIVES.h"
#include "archives/ARJ32.h"
#include "archives/CAB32.h"
#include "archives/LHA32.h"
#include "archives/RAR32.h"
#include "archives/TAR32.h"
#include "archives/ZIP32.h"
#include "tests/archives/Doubles.h"

namespace {

using doubles::Call;
using doubles::Folder;

// Lets a table row name a driver operation as data; RunOp turns it into the call.
enum class Op { Unpack, Pack, RemoveItems, MakeSfx };

// Calls the chosen operation with one common argument set and passes its result through. MakeSfx
// takes no member list, so a list given with that operation is dropped here, which is why the sfx
// rows with a list expect no member names. The return after the switch is reached only by a value
// outside the enumeration.
std::int32_t RunOp(TArchiver& driver, Op op, win::HWND hwnd, const std::string& arc,
                   const TArchiverOptions& options, const std::string& dir, const vcl::TStrings* list,
                   std::string& output) {
  switch (op) {
    case Op::Unpack: return driver.Unpack(hwnd, arc, options, dir, list, output);
    case Op::Pack: return driver.Pack(hwnd, arc, options, dir, list, output);
    case Op::RemoveItems: return driver.RemoveItems(hwnd, arc, options, dir, list, output);
    case Op::MakeSfx: return driver.MakeSfx(hwnd, arc, options, dir, output);
  }
  return 0;
}

// Gives every switch in ARCHIVER_SWITCHES a value, so a switch the driver drops or puts in the
// wrong place shows up in the expected text. Integers get 1, lists get two elements, and a string
// gets its own name, so jo holds "jo" and comes out as "-jojo".
void SetEverySwitch(TArchiverOptions& o) {
#define SET_INT(Name) o.Set##Name(1);
#define SET_STR(Name) o.Set##Name(#Name);
#define SET_LIST(Name) o.Name()->SetCommaText("X1,X2");
  ARCHIVER_SWITCHES(SET_INT, SET_STR, SET_LIST)
#undef SET_INT
#undef SET_STR
#undef SET_LIST
  o.Seta(0);
  // These calls come after the macro so that they win over its values. 0 and -2 show that a zero
  // or negative number is still written; among these integers, -1 is the one that AddInt leaves
  // out.
  o.Setc(-2);
  o.Setjm(9);
  // w is written as a folder, so "/W" gains a separator and appears as "-w/W/".
  o.Setw("/W");
  // User options and the user file list go into the command as they are, without quotes: the first
  // just before the archive name, the second at the very end.
  o.SetUserOptions("-uo");
  o.SetUserFileList("ufl");
}

// Builds the expected absolute path for rows and tests that hand a driver a relative archive name.
std::string Cwd() { return std::filesystem::current_path().string(); }

// One driver call and the exact command it must produce. The driver and the expected text are
// functions, not values, because the table is built before any test runs: a driver's constructor
// needs the doubles in place, and the current folder is to be read when the row is checked.
struct CommandCase {
  const char* name;
  std::function<std::unique_ptr<TArchiver>()> make;
  Op op;
  std::function<void(TArchiverOptions&)> set;
  std::string arc;
  std::string dir;
  // True passes the two members of the test, false passes a null list.
  bool withList;
  std::string entry;  // the entry that must receive the command
  std::function<std::string()> expected;
};

// Returns the base pointer type, so that Make of any driver fits the same table column.
template <typename T>
std::unique_ptr<TArchiver> Make() {
  return std::make_unique<T>();
}

// Leaves the options as constructed, so the row shows what the driver writes when no switch is
// given.
const auto kNone = [](TArchiverOptions&) {};

// Blanks in the expected texts matter. The user options are added even when empty, which leaves
// two blanks before the archive name, and an empty user file list leaves one blank at the end.
// With "-uo" and "ufl" set, both gaps are filled. Folders gain a closing separator if they lack
// one, so "/P/TEST" and "/P/TEST/" give the same command.
const CommandCase kCommandCases[] = {
    // LHA: the program's own call, then the full switch order.
    {"lha unpack x=1", Make<TLha32>, Op::Unpack, [](TArchiverOptions& o) { o.Setx(1); }, "/M/song.lzh",
     "/P/TEST/", false, "Unlha", [] { return std::string("x -+ -x1  \"/M/song.lzh\" \"/P/TEST/\" "); }},
    {"lha unpack nothing given", Make<TLha32>, Op::Unpack, kNone, "/M/song.lzh", "/P/TEST", false, "Unlha",
     [] { return std::string("x -+  \"/M/song.lzh\" \"/P/TEST/\" "); }},
    {"lha unpack every switch", Make<TLha32>, Op::Unpack, SetEverySwitch, "/M/a.lzh", "/P/", true, "Unlha",
     [] {
       // The list switch jx is written once for each element, here X1 and then X2, while every
       // other switch appears once. The members follow the folder, each quoted, and the unquoted
       // user file list closes the line.
       return std::string(
           "x -+ -a0 -c-2 -e1 -f1 -h1 -i1 -l1 -m1 -n1 -o1 -p1 -r1 -s1 -t1 -u1 \"-w/W/\" -x1 -y1 -z1 -jc1 "
           "-jd1 -je1 "
           "-jf1 -jh1 -ji1 -jm9 -jn1 \"-jojo\" \"-jobjob\" -jp1 -jr1 -jss1 -jw1 \"-jxX1\" \"-jxX2\" -jyc1 "
           "-jyd1 "
           "-jyk1 -jyn1 -jyo1 \"-jzjz\" -ga1 -gd1 -ge1 -gf1 -gj1 -gm1 -gn1 -go1 -gp1 \"-grgr\" -gs1 -gu1 "
           "-gw1 -uo "
           "\"/M/a.lzh\" \"/P/\" \"A.MID\" \"B 2.MID\" ufl");
     }},
    {"lha empty strings", Make<TLha32>, Op::Unpack,
     [](TArchiverOptions& o) {
       // Three empty values with two outcomes: w is a folder and disappears when empty, while jo
       // and gr are plain strings and leave the bare switch. The archive folder of this row is
       // empty too, so no word follows the archive name.
       o.Setw("");
       o.Setjo("");
       o.Setgr("");
     },
     "a.lzh", "", false, "Unlha", [] { return std::string("x -+ \"-jo\" \"-gr\"  \"a.lzh\" "); }},
    {"lha pack", Make<TLha32>, Op::Pack, kNone, "a.lzh", "/B", true, "Unlha",
     [] { return std::string("u -+  \"a.lzh\" \"/B/\" \"A.MID\" \"B 2.MID\" "); }},
    {"lha remove ignores the folder", Make<TLha32>, Op::RemoveItems, kNone, "a.lzh", "/B", true, "Unlha",
     [] { return std::string("d -+  \"a.lzh\" \"A.MID\" \"B 2.MID\" "); }},
    {"lha sfx", Make<TLha32>, Op::MakeSfx, kNone, "a.lzh", "/B", true, "Unlha",
     [] { return std::string("s -+  \"a.lzh\" \"/B/\" "); }},
    // A name not given keeps its place as an empty word, so the folder is
    // not taken for the archive.
    {"lha unpack name not given", Make<TLha32>, Op::Unpack, kNone, UnsetStr, "/P/", true, "Unlha",
     [] { return std::string("x -+  \"\" \"/P/\" \"A.MID\" \"B 2.MID\" "); }},
    // ARJ unpacks with the LHA order through its own library; its packing
    // commands are the LHA driver's and go to UNLHA32.DLL.
    {"arj unpack", Make<TArj32>, Op::Unpack, [](TArchiverOptions& o) { o.Setx(1); }, "/M/a.arj", "/P/", false,
     "Unarj", [] { return std::string("x -+ -x1  \"/M/a.arj\" \"/P/\" "); }},
    {"arj pack", Make<TArj32>, Op::Pack, kNone, "/M/a.arj", "/B/", false, "Unlha",
     [] { return std::string("u -+  \"/M/a.arj\" \"/B/\" "); }},
    {"arj remove", Make<TArj32>, Op::RemoveItems, kNone, "/M/a.arj", "/B/", true, "Unlha",
     [] { return std::string("d -+  \"/M/a.arj\" \"A.MID\" \"B 2.MID\" "); }},
    {"arj sfx", Make<TArj32>, Op::MakeSfx, kNone, "/M/a.arj", "", false, "Unlha",
     [] { return std::string("s -+  \"/M/a.arj\" "); }},
    // CAB reads c, n, r and x only, and unpacks by the archive's full path.
    {"cab unpack relative name", Make<TCab32>, Op::Unpack, kNone, "sub/a.cab", "/P/", false, "Cab",
     [] { return "-x  \"" + Cwd() + "/sub/a.cab\" \"/P/\" "; }},
    {"cab unpack name not given", Make<TCab32>, Op::Unpack, kNone, UnsetStr, "/P/", false, "Cab",
     [] { return std::string("-x  \"\" \"/P/\" "); }},
    {"cab unpack switches", Make<TCab32>, Op::Unpack,
     [](TArchiverOptions& o) {
       // Each value asks for one CAB switch: c=1 gives -o, n=1 gives -i, r=1 gives -r and x=0
       // gives -j. The rows with one value alone show that none of them depends on another.
       o.Setc(1);
       o.Setn(1);
       o.Setr(1);
       o.Setx(0);
     },
     "/M/a.cab", "/P/", true, "Cab",
     [] { return std::string("-x -o -i -r -j  \"/M/a.cab\" \"/P/\" \"A.MID\" \"B 2.MID\" "); }},
    {"cab unpack near misses", Make<TCab32>, Op::Unpack,
     [](TArchiverOptions& o) {
       // Must run first, since it would overwrite the four values set below. All other switches
       // are then set as well, and none of them may reach the CAB command; only the user options
       // and the user file list do.
       SetEverySwitch(o);
       // c and n count only when exactly 1, so 2 gives nothing. r is tried with 0 because a larger
       // value is no near miss: the pack row expects -r for r=3.
       o.Setc(2);
       o.Setn(2);
       o.Setr(0);
       o.Setx(1);
     },
     "/M/a.cab", "/P/", false, "Cab", [] { return std::string("-x -uo \"/M/a.cab\" \"/P/\" ufl"); }},
    {"cab unpack c=1 alone", Make<TCab32>, Op::Unpack, [](TArchiverOptions& o) { o.Setc(1); }, "/M/a.cab",
     "/P/", false, "Cab", [] { return std::string("-x -o  \"/M/a.cab\" \"/P/\" "); }},
    {"cab unpack n=1 alone", Make<TCab32>, Op::Unpack, [](TArchiverOptions& o) { o.Setn(1); }, "/M/a.cab",
     "/P/", false, "Cab", [] { return std::string("-x -i  \"/M/a.cab\" \"/P/\" "); }},
    {"cab unpack r=1 alone", Make<TCab32>, Op::Unpack, [](TArchiverOptions& o) { o.Setr(1); }, "/M/a.cab",
     "/P/", false, "Cab", [] { return std::string("-x -r  \"/M/a.cab\" \"/P/\" "); }},
    {"cab unpack x=0 alone", Make<TCab32>, Op::Unpack, [](TArchiverOptions& o) { o.Setx(0); }, "/M/a.cab",
     "/P/", false, "Cab", [] { return std::string("-x -j  \"/M/a.cab\" \"/P/\" "); }},
    {"cab pack keeps the name", Make<TCab32>, Op::Pack, [](TArchiverOptions& o) { o.Setr(3); }, "a.cab", "/B",
     true, "Cab", [] { return std::string("-a -r  \"a.cab\" \"/B/\" \"A.MID\" \"B 2.MID\" "); }},
    {"cab sfx", Make<TCab32>, Op::MakeSfx, kNone, "a.cab", "/B", true, "Cab",
     [] { return std::string("-f  \"a.cab\" \"/B/\" "); }},
    // RAR: "-e" only for x = 0; c below 1 adds -u.
    {"rar unpack nothing given", Make<TRar32>, Op::Unpack, kNone, "/M/a.rar", "/P/", false, "Unrar",
     [] { return std::string("-x -u  \"/M/a.rar\" \"/P/\" "); }},
    {"rar unpack name not given", Make<TRar32>, Op::Unpack, kNone, UnsetStr, "/P/", false, "Unrar",
     [] { return std::string("-x -u  \"\" \"/P/\" "); }},
    {"rar unpack x=0", Make<TRar32>, Op::Unpack, [](TArchiverOptions& o) { o.Setx(0); }, "/M/a.rar", "/P/",
     false, "Unrar", [] { return std::string("-e -u  \"/M/a.rar\" \"/P/\" "); }},
    {"rar unpack switches", Make<TRar32>, Op::Unpack,
     [](TArchiverOptions& o) {
       // c=1 suppresses the -u that appears when c is not given, m=1 adds -y, p=2 adds -s, and x=1
       // keeps -x. Since the row for p alone uses 1, both 1 and 2 are shown to give -s.
       o.Setc(1);
       o.Setm(1);
       o.Setp(2);
       o.Setx(1);
     },
     "/M/a.rar", "/P/", true, "Unrar",
     [] { return std::string("-x -y -s  \"/M/a.rar\" \"/P/\" \"A.MID\" \"B 2.MID\" "); }},
    {"rar unpack c=1 alone", Make<TRar32>, Op::Unpack, [](TArchiverOptions& o) { o.Setc(1); }, "/M/a.rar",
     "/P/", false, "Unrar", [] { return std::string("-x  \"/M/a.rar\" \"/P/\" "); }},
    {"rar unpack m=1 alone", Make<TRar32>, Op::Unpack, [](TArchiverOptions& o) { o.Setm(1); }, "/M/a.rar",
     "/P/", false, "Unrar", [] { return std::string("-x -u -y  \"/M/a.rar\" \"/P/\" "); }},
    {"rar unpack p=1 alone", Make<TRar32>, Op::Unpack, [](TArchiverOptions& o) { o.Setp(1); }, "/M/a.rar",
     "/P/", false, "Unrar", [] { return std::string("-x -u -s  \"/M/a.rar\" \"/P/\" "); }},
    {"rar unpack near misses", Make<TRar32>, Op::Unpack,
     [](TArchiverOptions& o) {
       // Zero acts like a value not given for these three: -u stays, and neither -y nor -s is
       // added.
       o.Setc(0);
       o.Setm(0);
       o.Setp(0);
     },
     "/M/a.rar", "/P/", false, "Unrar", [] { return std::string("-x -u  \"/M/a.rar\" \"/P/\" "); }},
};

// Checks each command at both ends: the text the driver reports through CommandLine and the text
// the double received. A driver that kept one string and sent another would pass only half of the
// checks.
TEST(Drivers, BuildEachCommandLineExactly) {
  Folder folder(doubles::kAll);
  // The second name holds a blank, so a member written without quotes would be split and show up
  // as a difference.
  const vcl::TStringList members({"A.MID", "B 2.MID"});
  for (const CommandCase& row : kCommandCases) {
    // The folder serves the whole table, so the log is emptied for each row; otherwise the count
    // of one call below would include earlier rows.
    folder.ClearCalls();
    auto driver = row.make();
    TArchiverOptions options;
    row.set(options);
    std::string output;
    RunOp(*driver, row.op, 42, row.arc, options, row.dir, row.withList ? &members : nullptr, output);
    const std::string expected = row.expected();
    EXPECT_EQ(driver->CommandLine(), expected) << row.name;
    // Filtering by entry also proves which library was used: an ARJ pack row finds its call under
    // "Unlha".
    const auto calls = folder.Calls(row.entry);
    ASSERT_EQ(calls.size(), 1u) << row.name;
    EXPECT_EQ(calls[0].text, expected) << row.name;
    // ARJ sends its unpack command with window handle 0.
    EXPECT_EQ(calls[0].hwnd, row.entry == "Unarj" ? "0" : "42") << row.name;
  }
}

// The size of the output string decides what the library is given: an empty string means no
// buffer, and a longer one is offered at its full length.
TEST(Drivers, HandTheOutputBufferToTheLibraryAndItsResultBack) {
  Folder folder(doubles::kAll);
  // Answers are set after the folder is built, because its constructor unsets all of them.
  Folder::Answer("UNLHA32", "RESULT", "32774");
  Folder::Answer("UNLHA32", "OUTPUT", "done");
  TLha32 lha;
  TArchiverOptions options;

  std::string empty;
  EXPECT_EQ(lha.Unpack(1, "a.lzh", options, "/P/", nullptr, empty), 32774);
  // Filled with 'x' so that text written by the double can be told from what was there before.
  std::string buffer(8192, 'x');
  EXPECT_EQ(lha.Unpack(1, "a.lzh", options, "/P/", nullptr, buffer), 32774);

  const auto calls = folder.Calls("Unlha");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].buffer, "null");
  EXPECT_EQ(calls[0].size, "0");
  EXPECT_EQ(calls[1].buffer, "buffer");
  EXPECT_EQ(calls[1].size, "8192");
  // The driver leaves the string at its full length, and the library's text ends at a zero byte
  // inside it. Comparing the whole string with "done" would therefore fail, so the next check goes
  // through c_str.
  EXPECT_EQ(buffer.size(), 8192u);
  EXPECT_STREQ(buffer.c_str(), "done");
}

// Runs one operation per row and compares the driver's return value with the number its double was
// told to answer.
TEST(Drivers, ReturnEveryCommandsLibraryResultUnchanged) {
  Folder folder(doubles::kAll);
  struct {
    const char* name;
    std::function<std::unique_ptr<TArchiver>()> make;
    Op op;
    const char* tag;
  } rows[] = {
      {"lha unpack", Make<TLha32>, Op::Unpack, "UNLHA32"},
      {"lha pack", Make<TLha32>, Op::Pack, "UNLHA32"},
      {"arj unpack", Make<TArj32>, Op::Unpack, "UNARJ32J"},
      {"cab unpack", Make<TCab32>, Op::Unpack, "CAB32"},
      {"cab pack", Make<TCab32>, Op::Pack, "CAB32"},
      {"rar unpack", Make<TRar32>, Op::Unpack, "UNRAR32"},
      {"zip unpack", Make<TZip32>, Op::Unpack, "UNZIP32"},
      {"zip pack", Make<TZip32>, Op::Pack, "ZIP32J"},
      {"zip remove", Make<TZip32>, Op::RemoveItems, "ZIP32J"},
      {"tar unpack", Make<TTar32>, Op::Unpack, "TAR32"},
      {"tgz pack", Make<TTgz32>, Op::Pack, "TAR32"},
  };
  for (const auto& row : rows) {
    auto driver = row.make();
    TArchiverOptions options;
    std::string output;
    // 32774 lies above 32767, so a result squeezed through a signed 16-bit type would come back as
    // -32762. -3 covers a negative result, which must not be turned into an exception or a zero.
    for (const char* result : {"32774", "-3"}) {
      Folder::Answer(row.tag, "RESULT", result);
      EXPECT_EQ(RunOp(*driver, row.op, 1, "/M/a", options, "/P/", nullptr, output), std::stoi(result))
          << row.name;
    }
    // Puts the double back to 0, so no later row meets this row's last answer.
    Folder::Answer(row.tag, "RESULT", "0");
  }
}

TEST(Drivers, FreeDLLForgetsTheEntriesItLookedUp) {
  // After FreeDLL the library file is replaced by one without entries: the
  // next command must look its entry up again and fail, not call an address
  // of the library that was unloaded.
  struct {
    const char* file;
    std::function<std::unique_ptr<TArchiver>()> make;
    const char* missing;
  } rows[] = {{"UNLHA32.DLL", Make<TLha32>, "Unlha"},
              {"UNZIP32.DLL", Make<TZip32>, "UnZip"},
              {"tar32.dll", Make<TTar32>, "Tar"}};
  // Each row builds its own folder, which frees all driver modules first, so the load and look-up
  // below start from nothing.
  for (const auto& row : rows) {
    Folder folder({row.file});
    auto driver = row.make();
    TArchiverOptions options;
    std::string output;
    RunOp(*driver, Op::Unpack, 1, "/M/a", options, "/P/", nullptr, output);
    // The first command has to succeed, because only then has the driver looked up an address that
    // it could wrongly keep.
    ASSERT_EQ(folder.Calls().size(), 1u) << row.file;
    driver->FreeDLL();
    // Stops here if the library is still mapped, since the replacement below would then prove
    // nothing about a new load.
    ASSERT_FALSE(doubles::IsMapped(folder.File(row.file))) << row.file;
    // The file is removed before the copy because copy_file refuses to write over an existing one.
    std::filesystem::remove(folder.File(row.file));
    std::filesystem::copy_file(std::string(ORVELLA_DOUBLES_DIR) + "/EMPTY.DLL", folder.File(row.file));
    driver->LoadDLL();
    try {
      RunOp(*driver, Op::Unpack, 1, "/M/a", options, "/P/", nullptr, output);
      ADD_FAILURE() << "no error: " << row.file;
    } catch (const EArchiver& e) {
      // Searches for part of the message only, because the library's path stands in front of the
      // entry name.
      EXPECT_NE(e.Message().find(std::string(row.missing) + " のエントリが見つかりません。"),
                std::string::npos)
          << e.Message();
    }
    // The count is still the one call from before FreeDLL, so the second command reached no
    // library.
    EXPECT_EQ(folder.Calls().size(), 1u) << row.file;
    driver->FreeDLL();
  }
}

// Follows an archive from open to close through each driver. The double's answers are chosen to be
// recognisable: handle 77 must come back from OpenArchive and reappear in the later calls, and -1
// from the find entries must be handed on unchanged.
TEST(Drivers, WalkAnArchiveThroughTheirOwnEntries) {
  Folder folder(doubles::kAll);
  struct {
    std::function<std::unique_ptr<TArchiver>()> make;
    std::string tag, prefix;
  } rows[] = {{Make<TLha32>, "UNLHA32", "Unlha"},
              {Make<TArj32>, "UNARJ32J", "Unarj"},
              {Make<TCab32>, "CAB32", "Cab"},
              {Make<TRar32>, "UNRAR32", "Unrar"},
              {Make<TTar32>, "TAR32", "Tar"}};
  for (const auto& row : rows) {
    folder.ClearCalls();
    Folder::Answer(row.tag, "OPEN", "77");
    Folder::Answer(row.tag, "FIND", "-1");
    auto driver = row.make();
    // Zeroed first, so the names checked below can only have come from the double.
    ARCHIVER_MEMBER_INFO info{};
    const HARC h = driver->OpenArchive(9, "sub/x.arc", 0x1234);
    EXPECT_EQ(h, 77u) << row.prefix;
    EXPECT_EQ(driver->FindFirst(h, &info, "*.MID"), -1) << row.prefix;
    // The double fills in the name even though it answers -1, which shows that the driver passes
    // on the caller's own structure.
    EXPECT_STREQ(info.fileName, "*.MID.member") << row.prefix;
    EXPECT_EQ(driver->FindNext(h, &info), -1) << row.prefix;
    EXPECT_STREQ(info.fileName, "next") << row.prefix;
    driver->CloseArchive(h);

    const auto calls = folder.Calls();
    // Exactly four records, in the order of the calls above, so the driver adds no open or close
    // of its own.
    ASSERT_EQ(calls.size(), 4u) << row.prefix;
    EXPECT_EQ(calls[0].entry, row.prefix + "OpenArchive");
    EXPECT_EQ(calls[0].hwnd, "9");
    // The relative name reaches the library as a full path.
    EXPECT_EQ(calls[0].text, Cwd() + "/sub/x.arc");
    EXPECT_EQ(calls[0].mode, std::to_string(0x1234));
    EXPECT_EQ(calls[1].entry, row.prefix + "FindFirst");
    EXPECT_EQ(calls[1].text, "*.MID");
    EXPECT_EQ(calls[1].harc, "77");
    EXPECT_EQ(calls[2].entry, row.prefix + "FindNext");
    EXPECT_EQ(calls[3].entry, row.prefix + "CloseArchive");
    EXPECT_EQ(calls[3].harc, "77");
  }
}

// The probes are free functions that open the archive, judge by the handle and close again. Both
// outcomes are run for each format, so the log holds two pairs of open and close.
TEST(Drivers, ProbeWithHandleZeroAndAlwaysClose) {
  Folder folder(doubles::kAll);
  struct {
    bool (*probe)(const std::string&);
    std::string tag, prefix;
  } rows[] = {{IsLhaArchive, "UNLHA32", "Unlha"},
              {IsArjArchive, "UNARJ32J", "Unarj"},
              {IsCabArchive, "CAB32", "Cab"},
              {IsRarArchive, "UNRAR32", "Unrar"}};
  for (const auto& row : rows) {
    folder.ClearCalls();
    // Handle 0 stands for a failed open. The probe answers false but still calls the close entry,
    // with that 0.
    Folder::Answer(row.tag, "OPEN", "0");
    EXPECT_FALSE(row.probe("x.bin")) << row.prefix;
    Folder::Answer(row.tag, "OPEN", "5");
    EXPECT_TRUE(row.probe("/abs/x.bin")) << row.prefix;

    const auto calls = folder.Calls();
    ASSERT_EQ(calls.size(), 4u) << row.prefix;
    EXPECT_EQ(calls[0].entry, row.prefix + "OpenArchive");
    EXPECT_EQ(calls[0].hwnd, "0");
    // The caller has no say in the mode, as a probe takes only a name, so the value can be checked
    // as a constant.
    EXPECT_EQ(calls[0].mode, "8388610");
    EXPECT_EQ(calls[0].text, Cwd() + "/x.bin");
    EXPECT_EQ(calls[1].entry, row.prefix + "CloseArchive");
    EXPECT_EQ(calls[1].harc, "0");
    // Records 2 and 3 belong to the second probe: a name that is already absolute is passed on as
    // it is, and the close gets handle 5.
    EXPECT_EQ(calls[2].text, "/abs/x.bin");
    EXPECT_EQ(calls[3].harc, "5");
  }
}

// A probe has to turn a failed load or look-up into a plain "no". An exception leaving any of
// these calls would fail the test.
TEST(Drivers, ProbesAnswerNoWithoutTheirLibraryOrEntries) {
  // No double is copied; UNRAR32.DLL alone exists, as a library that loads but offers nothing, so
  // both causes of failure are covered.
  Folder folder({}, {"UNRAR32.DLL"});
  EXPECT_FALSE(IsLhaArchive("x.lzh"));
  EXPECT_FALSE(IsArjArchive("x.arj"));
  EXPECT_FALSE(IsCabArchive("x.cab"));
  EXPECT_FALSE(IsRarArchive("x.rar"));  // present, but without entries
  EXPECT_FALSE(IsZipArchive("x.zip"));
  EXPECT_EQ(TarArchiveType("x.tar"), atNone);
}

// Creating the driver is enough to raise the error, because the constructor loads the library. The
// three tar drivers share one library and therefore one message, and the whole text is compared,
// blanks included.
TEST(Drivers, MissingLibraryGivesEachDriversOwnLoadError) {
  Folder folder({});
  struct {
    std::function<std::unique_ptr<TArchiver>()> make;
    const char* message;
  } rows[] = {
      {Make<TLha32>, "Lha 形式書庫を扱うには UNLHA32.DLL が 必要です。"},
      {Make<TCab32>, "CAB 形式書庫を扱うには CAB32.DLL が 必要です。"},
      {Make<TArj32>, "この機能の使用には UNARJ32J.DLL が 必要です。"},
      {Make<TRar32>, "この機能の使用には UNRAR32.DLL が 必要です。"},
      {Make<TZip32>, "ZIP 形式書庫を解凍するには UNZIP32.DLL が、作成するには ZIP32J.DLL が必要です。"},
      {Make<TTar32>, "tar/tgz/taz/bz2 形式書庫を扱うには tar32.dll が 必要です。"},
      {Make<TTgz32>, "tar/tgz/taz/bz2 形式書庫を扱うには tar32.dll が 必要です。"},
      {Make<TBZ232>, "tar/tgz/taz/bz2 形式書庫を扱うには tar32.dll が 必要です。"},
  };
  for (const auto& row : rows) {
    try {
      row.make();
      ADD_FAILURE() << "no error: " << row.message;
    } catch (const EArchiver& e) {
      EXPECT_EQ(e.Message(), row.message);
    }
  }
}

// A failed load must not be remembered: the same process tries again once the file has appeared,
// without any reset in between.
TEST(Drivers, ALibraryThatAppearsLaterIsLoadedByTheNextAttempt) {
  Folder folder({});
  EXPECT_THROW(TLha32(), EArchiver);
  std::filesystem::copy_file(std::string(ORVELLA_DOUBLES_DIR) + "/UNLHA32.DLL", folder.File("UNLHA32.DLL"));
  EXPECT_NO_THROW(TLha32());
}

// Watches the mapping rather than the driver. The system counts how often a library is opened and
// unmaps it at the last release, so the number of loads can be read from how many releases it
// takes.
TEST(Drivers, LoadTheirLibraryOnceAndKeepIt) {
  Folder folder(doubles::kAll);
  const std::string path = folder.File("UNLHA32.DLL");
  // Holds because building the folder freed every driver module, whatever earlier tests had
  // loaded.
  EXPECT_FALSE(doubles::IsMapped(path));
  // Two drivers alive together must share one load; a second one would keep the library mapped
  // after the single FreeDLL further down.
  auto first = std::make_unique<TLha32>();
  auto second = std::make_unique<TLha32>();
  EXPECT_TRUE(doubles::IsMapped(path));
  first.reset();
  second.reset();
  EXPECT_TRUE(doubles::IsMapped(path));  // freeing drivers leaves the library loaded
  TLha32 third;
  // One FreeDLL releases the library completely only when it was loaded once.
  third.FreeDLL();
  EXPECT_FALSE(doubles::IsMapped(path));
  // The same driver object can load again after FreeDLL; it need not be created anew.
  third.LoadDLL();
  EXPECT_TRUE(doubles::IsMapped(path));
}

// The ARJ driver needs a second library for packing only, and asks for it at that moment. Creating
// the driver and unpacking both leave UNLHA32.DLL unmapped, so a user without it can still unpack.
TEST(Drivers, ArjDriverNeverLoadsUnlha32UntilItPacks) {
  Folder folder(doubles::kAll);
  TArj32 arj;
  EXPECT_TRUE(doubles::IsMapped(folder.File("UNARJ32J.DLL")));
  EXPECT_FALSE(doubles::IsMapped(folder.File("UNLHA32.DLL")));
  TArchiverOptions options;
  std::string output;
  arj.Unpack(5, "a.arj", options, "/P/", nullptr, output);
  EXPECT_FALSE(doubles::IsMapped(folder.File("UNLHA32.DLL")));
  arj.Pack(5, "a.arj", options, "/P/", nullptr, output);
  EXPECT_TRUE(doubles::IsMapped(folder.File("UNLHA32.DLL")));
}

// The driver itself can be created, as its own library is there. The error comes from Pack and
// carries the LHA driver's text, not the ARJ one.
TEST(Drivers, ArjPackWithoutUnlha32GivesTheLhaLoadError) {
  Folder folder({"UNARJ32J.DLL"});
  TArj32 arj;
  TArchiverOptions options;
  std::string output;
  try {
    arj.Pack(5, "a.arj", options, "/P/", nullptr, output);
    FAIL() << "no error";
  } catch (const EArchiver& e) {
    EXPECT_EQ(e.Message(), "Lha 形式書庫を扱うには UNLHA32.DLL が 必要です。");
  }
  // The load fails before any command is sent, so the double that is present records nothing
  // either.
  EXPECT_TRUE(folder.Calls().empty());
}

// Loading and look-up are separate steps: a library without entries loads without complaint, and
// the error comes with the first use of an entry.
TEST(Drivers, MissingEntryNamesTheLibrarysFullPath) {
  Folder folder({}, {"UNLHA32.DLL", "CAB32.DLL"});
  TLha32 lha;  // loading needs no entry
  TArchiverOptions options;
  std::string output;
  // The second attempt must raise the same error. A driver that took the failed look-up for a
  // finished one would call a null address instead.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      lha.Unpack(1, "a.lzh", options, "/P/", nullptr, output);
      FAIL() << "no error";
    } catch (const EArchiver& e) {
      EXPECT_EQ(e.Message(), folder.File("UNLHA32.DLL") + " に Unlha のエントリが見つかりません。");
    }
  }
  TCab32 cab;
  try {
    // The message names the entry that was asked for, so opening an archive reports CabOpenArchive
    // and not the command entry Cab.
    cab.OpenArchive(1, "a.cab", 0);
    FAIL() << "no error";
  } catch (const EArchiver& e) {
    EXPECT_EQ(e.Message(), folder.File("CAB32.DLL") + " に CabOpenArchive のエントリが見つかりません。");
  }
}

// Every library is present here, so the errors can only mean that the driver lacks the operation,
// not that something failed to load.
TEST(Drivers, OperationsNotProvidedRaiseTheBaseErrors) {
  Folder folder(doubles::kAll);
  const char* pack = "この形式では書庫ファイルの作成をサポートしておりません。";
  const char* remove = "この形式の書庫ではファイルの削除をサポートしておりません。";
  const char* sfx = "この形式では自己解凍書庫の作成をサポートしておりません。";
  struct {
    std::function<std::unique_ptr<TArchiver>()> make;
    Op op;
    const char* message;
  } rows[] = {{Make<TCab32>, Op::RemoveItems, remove}, {Make<TRar32>, Op::Pack, pack},
              {Make<TRar32>, Op::RemoveItems, remove}, {Make<TRar32>, Op::MakeSfx, sfx},
              {Make<TTar32>, Op::RemoveItems, remove}, {Make<TBZ232>, Op::RemoveItems, remove}};
  for (const auto& row : rows) {
    auto driver = row.make();
    TArchiverOptions options;
    std::string output;
    try {
      RunOp(*driver, row.op, 1, "a", options, "/P/", nullptr, output);
      ADD_FAILURE() << "no error: " << row.message;
    } catch (const EArchiver& e) {
      EXPECT_EQ(e.Message(), row.message);
    }
  }
  // Checked once after all rows: none of the refused operations got as far as a library.
  EXPECT_TRUE(folder.Calls().empty());
}

// A driver that provides only Unpack gets the base behaviour for the rest.
class TBareArchiver : public TArchiver {
 public:
  // Never called by the test below, which looks only at what the base class does.
  std::int32_t Unpack(win::HWND, const std::string&, const TArchiverOptions&, const std::string&,
                      const vcl::TStrings*, std::string&) override {
    return 0;
  }
};

// The base class answers in two ways. Loading and freeing raise an error that names the method, so
// a driver must supply them before they are used, while the archive walk returns quiet "nothing
// there" values.
TEST(Drivers, BaseClassDefaults) {
  TBareArchiver bare;
  try {
    bare.LoadDLL();
    FAIL() << "no error";
  } catch (const EArchiver& e) {
    EXPECT_EQ(e.Message(), "Abstract method 'TArchiver.LoadDLL' was called");
  }
  try {
    bare.FreeDLL();
    FAIL() << "no error";
  } catch (const EArchiver& e) {
    EXPECT_EQ(e.Message(), "Abstract method 'TArchiver.FreeDLL' was called");
  }
  // 0 is the same value the probes treat as a failed open, so a driver without a walk looks like
  // one that could not open the archive.
  EXPECT_EQ(bare.OpenArchive(1, "a", 0), 0u);
  // The null structure is deliberate: the defaults answer -1 without writing a member through the
  // pointer.
  EXPECT_EQ(bare.FindFirst(1, nullptr, "*"), -1);
  EXPECT_EQ(bare.FindNext(1, nullptr), -1);
  EXPECT_EQ(bare.CloseArchive(1), 0);
  EXPECT_EQ(bare.CommandLine(), "");
}

}  // namespace
