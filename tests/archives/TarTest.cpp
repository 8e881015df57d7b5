// The TAR drivers: the TAR switch rules per class, the archive type codes,
// the foreground step after each command, and the self-extractor join.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "archives/ARCHIVES.h"
#include "archives/TAR32.h"
#include "platform/win/Window.h"
#include "tests/archives/Doubles.h"

namespace {

using doubles::Folder;

// Stored in a row in place of a driver, so that the test loop can build a fresh driver for every
// row.
enum class Kind { Tar, Tgz, BZ2 };

// Tar has no case of its own and takes the default branch, so a driver comes back for any value.
std::unique_ptr<TTar32> MakeTar(Kind kind) {
  switch (kind) {
    case Kind::Tgz: return std::make_unique<TTgz32>();
    case Kind::BZ2: return std::make_unique<TBZ232>();
    default: return std::make_unique<TTar32>();
  }
}

// One call and its outcome: `set` fills fresh options, then one Unpack or Pack runs with `arc` and
// `dir`.
struct TarCase {
  const char* name;
  Kind kind;
  bool unpack;
  // Works on options that were just constructed, so an option it leaves alone counts as not given,
  // which is different from zero.
  std::function<void(TArchiverOptions&)> set;
  std::string arc, dir;
  bool withList;
  // Compared byte for byte. The user options have a slot before -f with a space on each side, so
  // two spaces appear when they are empty: "x" and -z give "x -z  -f", while "--u" gives "c --u
  // -f".
  std::string expected;
};

// Shared by three rows that differ only in the driver, which isolates the format switch: -z for
// tgz, -B for bz2, none for plain tar.
const auto kX1 = [](TArchiverOptions& o) { o.Setx(1); };

// The level from jm is glued to the format switch only when it is above zero in these rows: 9
// gives -z9 or -B9, 0 gives the bare -z or -B, and plain tar drops it. A folder gains a closing
// slash if it lacks one ("/P" becomes "/P/"), and an empty folder drops -o altogether.
const TarCase kTarCases[] = {
    {"tgz unpack x=1", Kind::Tgz, true, kX1, "/M/a.tgz", "/P/TEST/", false,
     "x --use-directory=1 -z  -f \"/M/a.tgz\" -o \"/P/TEST/\" "},
    {"tar unpack x=1", Kind::Tar, true, kX1, "/M/a.tgz", "/P/TEST/", false,
     "x --use-directory=1  -f \"/M/a.tgz\" -o \"/P/TEST/\" "},
    {"bz2 unpack x=1", Kind::BZ2, true, kX1, "/M/a.tgz", "/P/TEST/", false,
     "x --use-directory=1 -B  -f \"/M/a.tgz\" -o \"/P/TEST/\" "},
    {"tgz jm=9", Kind::Tgz, true, [](TArchiverOptions& o) { o.Setjm(9); }, "a", "/P", false,
     "x -z9  -f \"a\" -o \"/P/\" "},
    {"tgz jm=0", Kind::Tgz, true, [](TArchiverOptions& o) { o.Setjm(0); }, "a", "/P", false,
     "x -z  -f \"a\" -o \"/P/\" "},
    {"bz2 jm=9", Kind::BZ2, true, [](TArchiverOptions& o) { o.Setjm(9); }, "a", "/P", false,
     "x -B9  -f \"a\" -o \"/P/\" "},
    {"tar ignores jm", Kind::Tar, true, [](TArchiverOptions& o) { o.Setjm(9); }, "a", "/P", false,
     "x  -f \"a\" -o \"/P/\" "},
    {"a=1", Kind::Tar, true, [](TArchiverOptions& o) { o.Seta(1); }, "a", "", false, "x -AH  -f \"a\" "},
    {"a=0", Kind::Tar, true, [](TArchiverOptions& o) { o.Seta(0); }, "a", "", false, "x -I  -f \"a\" "},
    {"nothing given", Kind::Tar, true, [](TArchiverOptions&) {}, "a", "", false, "x  -f \"a\" "},
    {"n, o, p", Kind::Tar, true,
     [](TArchiverOptions& o) {
       // Here p=0 still writes a switch, because p puts its digit into --check-all-path.
       o.Setn(1);
       o.Seto(1);
       o.Setp(0);
     },
     "a", "", false, "x --display-dialog=0 -g --check-all-path=0  -f \"a\" "},
    {"n, o at zero", Kind::Tar, true,
     [](TArchiverOptions& o) {
       // At zero n and o write nothing, and c and r have no TAR switch at all, so only p is left
       // in the line.
       o.Setn(0);
       o.Seto(0);
       o.Setp(1);
       o.Setc(1);
       o.Setr(1);
     },
     "a", "", false, "x --check-all-path=1  -f \"a\" "},
    {"n=1 alone", Kind::Tar, true, [](TArchiverOptions& o) { o.Setn(1); }, "a", "", false,
     "x --display-dialog=0  -f \"a\" "},
    {"o=1 alone", Kind::Tar, true, [](TArchiverOptions& o) { o.Seto(1); }, "a", "", false, "x -g  -f \"a\" "},
    {"p before x", Kind::Tar, true,
     [](TArchiverOptions& o) {
       // Both options write their digit, zero included, with the p switch ahead of the x switch.
       o.Setp(1);
       o.Setx(0);
     },
     "a", "", false, "x --check-all-path=1 --use-directory=0  -f \"a\" "},
    {"bz2 jm=0", Kind::BZ2, true, [](TArchiverOptions& o) { o.Setjm(0); }, "a", "/P", false,
     "x -B  -f \"a\" -o \"/P/\" "},
    {"no archive, no folder", Kind::Tgz, true, [](TArchiverOptions&) {}, "", "", false, "x -z  "},
    // -f and -o take the next word: without a name or folder they are left out.
    {"name and folder not given", Kind::Tgz, true, [](TArchiverOptions&) {}, UnsetStr, UnsetStr, true,
     "x -z  \"A.MID\" \"B.MID\" "},
    {"list and user strings", Kind::Tar, false,
     [](TArchiverOptions& o) {
       // The user options go in front of -f and the user file list comes last, after the listed
       // members, with no space behind it.
       o.SetUserOptions("--u");
       o.SetUserFileList("tail");
     },
     "/M/a.tar", "/B/", true, "c --u -f \"/M/a.tar\" -o \"/B/\" \"A.MID\" \"B.MID\" tail"},
};

// Checks each line twice, as the driver reports it and as the library double logged it, so a
// difference between the two would show.
TEST(Tar, BuildsEachCommandLineExactly) {
  Folder folder(doubles::kAll);
  const vcl::TStringList members({"A.MID", "B.MID"});
  for (const TarCase& row : kTarCases) {
    // Empties the log, so that the count of one below speaks for this row alone.
    folder.ClearCalls();
    auto tar = MakeTar(row.kind);
    TArchiverOptions options;
    row.set(options);
    std::string output;
    const vcl::TStrings* list = row.withList ? &members : nullptr;
    if (row.unpack) {
      tar->Unpack(0, row.arc, options, row.dir, list, output);
    } else {
      tar->Pack(0, row.arc, options, row.dir, list, output);
    }
    EXPECT_EQ(tar->CommandLine(), row.expected) << row.name;
    const auto calls = folder.Calls("Tar");
    // An ASSERT, since calls[0] must not be read when the log is empty.
    ASSERT_EQ(calls.size(), 1u) << row.name;
    EXPECT_EQ(calls[0].text, row.expected) << row.name;
  }
}

// Codes 2 to 5 all count as tgz, 6 and 7 as bz2, and a code outside 1 to 7, negative ones
// included, as no archive.
TEST(Tar, ArchiveTypeCodesMapToTheTarFamily) {
  Folder folder(doubles::kAll);
  struct {
    const char* code;
    TArchiverType type;
  } rows[] = {{"1", atTar}, {"2", atTgz},  {"3", atTgz},  {"4", atTgz},   {"5", atTgz},  {"6", atBZ2},
              {"7", atBZ2}, {"0", atNone}, {"8", atNone}, {"-1", atNone}, {"-6", atNone}};
  for (const auto& row : rows) {
    // The double reads its answer at each call, so one loaded library can report a new code for
    // every row.
    Folder::Answer("TAR32", "TYPE", row.code);
    EXPECT_EQ(TarArchiveType("rel/a.tar"), row.type) << row.code;
  }
  const auto calls = folder.Calls("TarGetArchiveType");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].text, "rel/a.tar");  // passed as given, not expanded
}

TEST(Tar, CommandsBringTheCallersWindowToTheFront) {
  Folder folder(doubles::kAll);
  // Two separate windows are needed: the foreground must start on one that is not the caller's, or
  // the checks would pass without any step being taken.
  const win::HWND before = win::AllocateHWnd([](win::TMessage&) {});
  const win::HWND caller = win::AllocateHWnd([](win::TMessage&) {});
  win::SetForegroundWindow(before);
  TTgz32 tgz;
  TArchiverOptions options;
  std::string output;

  tgz.Unpack(0, "a.tgz", options, "/P/", nullptr, output);
  EXPECT_EQ(win::GetForegroundWindow(), before);  // no window, no foreground call
  // The double returns this as its command result, and Unpack must hand it on unchanged.
  Folder::Answer("TAR32", "RESULT", "32771");
  EXPECT_EQ(tgz.Unpack(caller, "a.tgz", options, "/P/", nullptr, output), 32771);
  EXPECT_EQ(win::GetForegroundWindow(), caller);  // also after a failure
  // Moves the front away from the caller again, so that the check after Pack cannot pass on what
  // Unpack left behind.
  win::SetForegroundWindow(before);
  tgz.Pack(caller, "a.tgz", options, "/P/", nullptr, output);
  EXPECT_EQ(win::GetForegroundWindow(), caller);
  // Index 1 is the second command, the first one given a window. The log holds handles as decimal
  // text.
  EXPECT_EQ(folder.Calls("Tar")[1].hwnd, std::to_string(caller));
  win::DeallocateHWnd(caller);
  win::DeallocateHWnd(before);
}

class TarSfx : public testing::Test {
 protected:
  TarSfx() : folder(doubles::kAll) {}
  // Turns only EArchiver into text. An exception of another type passes through and fails the
  // test, and "" means that nothing was raised.
  std::string ErrorOf(TTar32& tar, const std::string& arc, const std::string& dest) {
    try {
      tar.MakeSfx(1, arc, options, dest, output);
    } catch (const EArchiver& e) {
      return e.Message();
    }
    return "";
  }
  Folder folder;
  TArchiverOptions options;
  std::string output;
};

TEST_F(TarSfx, WritesTheStubThenTheArchiveWithoutTheLibrary) {
  // The length is explicit because the stub holds a zero byte: 2 + 1 + 4 = 7 bytes, where a plain
  // C string would stop after "MZ".
  folder.Write("kmtarsef.exe", std::string("MZ\0stub", 7));
  std::filesystem::create_directories(folder.File("M"));
  std::filesystem::create_directories(folder.File("Out"));
  const std::string tgz = folder.Write("M/a.tgz", "gzip-bytes");
  // Only the last extension is replaced, so a.tar.gz becomes a.tar.EXE.
  const std::string targz = folder.Write("M/a.tar.gz", "tar-gz");
  TTgz32 driver;
  // Gives the driver a command line to keep, so that the check at the end can tell whether MakeSfx
  // touched it. This call is logged too, hence the clearing below.
  driver.Unpack(0, tgz, options, "", nullptr, output);
  const std::string before = driver.CommandLine();
  folder.ClearCalls();

  EXPECT_EQ(driver.MakeSfx(1, tgz, options, "", output), 0);
  EXPECT_EQ(doubles::ReadFile(folder.File("M/a.EXE")), std::string("MZ\0stub", 7) + "gzip-bytes");
  // The folder comes without a closing slash, and the target keeps the archive's base name inside
  // it.
  EXPECT_EQ(driver.MakeSfx(1, tgz, options, folder.File("Out"), output), 0);
  EXPECT_EQ(doubles::ReadFile(folder.File("Out/a.EXE")), std::string("MZ\0stub", 7) + "gzip-bytes");
  EXPECT_EQ(driver.MakeSfx(1, targz, options, "", output), 0);
  EXPECT_EQ(doubles::ReadFile(folder.File("M/a.tar.EXE")), std::string("MZ\0stub", 7) + "tar-gz");

  EXPECT_EQ(driver.CommandLine(), before);
  EXPECT_TRUE(folder.Calls().empty());
}

TEST_F(TarSfx, RefusesBz2BeforeLookingForTheStub) {
  TBZ232 bz2;
  // Without the stub the refusal still names the format, not the stub.
  EXPECT_EQ(ErrorOf(bz2, folder.Write("a.bz2", "BZh"), ""), "BZ2 形式書庫は自己解凍形式にできません。");
  // With the stub in place the answer must stay the same, so the refusal depends on the format
  // alone.
  folder.Write("kmtarsef.exe", "MZ");
  EXPECT_EQ(ErrorOf(bz2, folder.Write("a.bz2", "BZh"), ""), "BZ2 形式書庫は自己解凍形式にできません。");
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.EXE")));
  // Plain tar can be joined, so without the stub its error names the stub.
  std::filesystem::remove(folder.File("kmtarsef.exe"));
  TTar32 tar;
  EXPECT_EQ(ErrorOf(tar, folder.Write("a.tar", "t"), ""),
            "tar/tgz 書庫からの自己解凍書庫の作成には kmtarsef.exe が必要です。");
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.EXE")));
}

TEST_F(TarSfx, RefusesATargetThatIsTheArchiveItself) {
  folder.Write("kmtarsef.exe", "MZ");
  // Putting .EXE in place of .EXE gives the same path, and creating the target would empty the
  // archive before it was read.
  const std::string exe = folder.Write("a.EXE", "tar-bytes");
  TTgz32 tgz;
  EXPECT_EQ(ErrorOf(tgz, exe, ""), "自己解凍書庫の作成先が元の書庫と同じファイルです。");
  EXPECT_EQ(doubles::ReadFile(exe), "tar-bytes");
}

TEST_F(TarSfx, FileErrorsPropagateAndEveryFileIsClosed) {
  folder.Write("kmtarsef.exe", "MZ");
  TTar32 tar;
  // A baseline to compare with, since the process may hold other files open.
  const int open = doubles::OpenFileCount();
  // The archive has to be opened before the target is created, or a missing archive would leave a
  // stray missing.EXE.
  EXPECT_THROW(tar.MakeSfx(1, folder.File("missing.tar"), options, "", output), vcl::EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing.EXE")));
  EXPECT_THROW(tar.MakeSfx(1, folder.Write("a.tar", "t"), options, folder.File("no/such"), output),
               vcl::EFCreateError);
  // On Linux /dev/full opens normally and reports a full disk on writing, so the run gets past
  // creating the target and fails in the copy.
  std::filesystem::create_symlink("/dev/full", folder.File("b.EXE"));  // every write fails
  EXPECT_THROW(tar.MakeSfx(1, folder.Write("b.tar", "t"), options, "", output), vcl::EWriteError);
  EXPECT_EQ(doubles::OpenFileCount(), open);
}

}  // namespace
