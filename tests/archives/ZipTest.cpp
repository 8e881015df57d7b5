// The ZIP driver: its choice among UNZIP32.DLL, ZIP32J.DLL and LMZIP32.DLL
// per entry, its three command builders, its probe, and the self-extracting
// archive it joins itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archives/ARCHIVES.h"
#include "archives/ZIP32.h"
#include "tests/archives/Doubles.h"

namespace {

using doubles::Folder;

// Expected from Pack and from RemoveItems alike, as both need a library that can write.
const char* const kNoPacker = "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。";
const char* const kNoUnpacker = "ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。";

// The message of the EArchiver that `action` raises, or "" when none.
std::string ErrorOf(const std::function<void()>& action) {
  // Only EArchiver becomes text. Other exceptions, such as the vcl file errors, pass through to
  // the caller.
  try {
    action();
  } catch (const EArchiver& e) {
    return e.Message();
  }
  return "";
}

// Archive, folder and window are the same for every row, so the lines differ only by what `set`
// does.
struct ZipCase {
  const char* name;
  bool unpack;  // Unpack, or else Pack (ZIP32J.DLL present)
  std::function<void(TArchiverOptions&)> set;
  // Pack lines open with a space because each switch brings its own leading one and no command
  // word stands before them. The two spaces before the archive surround the empty slot for user
  // options.
  std::string expected;
};

// Rows with one option pin down which switch it yields, and the combined rows pin down the order.
// For a, Pack has three outcomes: 0 or not given writes -D, 1 writes -S -D, and 2 writes -S alone.
const ZipCase kZipCases[] = {
    {"unpack x=1", true, [](TArchiverOptions& o) { o.Setx(1); }, "-x  \"/M/song.zip\" \"/P/TEST/\" "},
    {"unpack x=0", true, [](TArchiverOptions& o) { o.Setx(0); }, "-x -j  \"/M/song.zip\" \"/P/TEST/\" "},
    {"unpack c=1 n=1", true,
     [](TArchiverOptions& o) {
       // When unpacking, c=1 becomes -o and n=1 becomes --i.
       o.Setc(1);
       o.Setn(1);
     },
     "-x -o --i  \"/M/song.zip\" \"/P/TEST/\" "},
    {"unpack near misses", true,
     [](TArchiverOptions& o) {
       // Each of these options reacts to one exact value: c and n to 1, x to 0. So 2, 0 and 2 add
       // nothing, and a and r have no meaning for unpacking.
       o.Setc(2);
       o.Setn(0);
       o.Setx(2);
       o.Seta(1);
       o.Setr(1);
     },
     "-x  \"/M/song.zip\" \"/P/TEST/\" "},
    {"unpack n=2", true, [](TArchiverOptions& o) { o.Setn(2); }, "-x  \"/M/song.zip\" \"/P/TEST/\" "},
    {"unpack c=1 alone", true, [](TArchiverOptions& o) { o.Setc(1); },
     "-x -o  \"/M/song.zip\" \"/P/TEST/\" "},
    {"unpack n=1 alone", true, [](TArchiverOptions& o) { o.Setn(1); },
     "-x --i  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack nothing given", false, [](TArchiverOptions&) {}, " -D  \"/M/song.zip\" \"/P/TEST/\" "},
    // One option at a time, so that a switch read from another option shows.
    {"pack l=1 alone", false, [](TArchiverOptions& o) { o.Setl(1); },
     " -D -v  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack n=1 alone", false, [](TArchiverOptions& o) { o.Setn(1); },
     " -D -q -o  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack r=1 alone", false, [](TArchiverOptions& o) { o.Setr(1); },
     " -D -r  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack u=1 alone", false, [](TArchiverOptions& o) { o.Setu(1); },
     " -D -u  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack x=0 alone", false, [](TArchiverOptions& o) { o.Setx(0); },
     " -D -j  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack jc=1 alone", false, [](TArchiverOptions& o) { o.Setjc(1); },
     " -D -FF  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack ji=1 alone", false, [](TArchiverOptions& o) { o.Setji(1); },
     " -D -k  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack jm=5 alone", false, [](TArchiverOptions& o) { o.Setjm(5); },
     " -D -5  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack gd=1 alone", false, [](TArchiverOptions& o) { o.Setgd(1); },
     " -D -J  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack a=0", false, [](TArchiverOptions& o) { o.Seta(0); }, " -D  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack a=1", false, [](TArchiverOptions& o) { o.Seta(1); }, " -S -D  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack a=2", false, [](TArchiverOptions& o) { o.Seta(2); }, " -S  \"/M/song.zip\" \"/P/TEST/\" "},
    {"pack every switch", false,
     [](TArchiverOptions& o) {
       // The order in the line is the builder's own. n=1 yields two switches that do not stand
       // together: -q, then -r from r=1, then -o. The user options fill the slot before the
       // archive, and the user file list ends the line without a space.
       o.Seta(1);
       o.Setl(1);
       o.Setn(1);
       o.Setr(1);
       o.Setu(1);
       o.Setx(0);
       o.Setjc(1);
       o.Setji(1);
       o.Setjm(9);
       o.Setgd(1);
       o.SetUserOptions("-uo");
       o.SetUserFileList("ufl");
     },
     " -S -D -v -q -r -o -u -j -FF -k -9 -J -uo \"/M/song.zip\" \"/P/TEST/\" ufl"},
    {"pack near misses", false,
     [](TArchiverOptions& o) {
       // A zero level is still a level, so jm=0 writes -0 while the other zeros write nothing. a=2
       // drops -D, and c plays no part in packing.
       o.Seta(2);
       o.Setl(0);
       o.Setn(0);
       o.Setr(0);
       o.Setu(0);
       o.Setx(1);
       o.Setjc(0);
       o.Setji(0);
       o.Setjm(0);
       o.Setgd(0);
       o.Setc(1);
     },
     " -S -0  \"/M/song.zip\" \"/P/TEST/\" "},
};

TEST(Zip, BuildsEachCommandLineExactly) {
  Folder folder(doubles::kAll);
  // One driver serves all rows, so each command must build its line from nothing; switches left
  // from an earlier row would show.
  TZip32 zip;
  for (const ZipCase& row : kZipCases) {
    folder.ClearCalls();
    TArchiverOptions options;
    row.set(options);
    std::string output;
    if (row.unpack) {
      zip.Unpack(3, "/M/song.zip", options, "/P/TEST/", nullptr, output);
    } else {
      zip.Pack(3, "/M/song.zip", options, "/P/TEST/", nullptr, output);
    }
    EXPECT_EQ(zip.CommandLine(), row.expected) << row.name;
    // Asks for the calls of every library, so a count of one also shows that no second library was
    // tried.
    const auto calls = folder.Calls();
    ASSERT_EQ(calls.size(), 1u) << row.name;
    // Unpacking goes to UNZIP32.DLL before LMZIP32.DLL, packing to ZIP32J.DLL.
    EXPECT_EQ(calls[0].lib + " " + calls[0].entry, row.unpack ? "UNZIP32 UnZip" : "ZIP32J Zip") << row.name;
    EXPECT_EQ(calls[0].text, row.expected) << row.name;
    EXPECT_EQ(calls[0].hwnd, "3") << row.name;
  }
}

// The words are told apart by position. If a missing name were left out, the folder would move
// into the archive's place, so an empty quoted word holds it. The TAR drivers, which mark the name
// with -f, leave it out instead.
TEST(Zip, ANameNotGivenKeepsItsPlaceAsAnEmptyWord) {
  Folder folder(doubles::kAll);
  TZip32 zip;
  TArchiverOptions options;
  std::string output;
  zip.Unpack(3, UnsetStr, options, "/P/", nullptr, output);
  // Using at(0) makes an empty log raise an exception and fail the test, not read past the end.
  EXPECT_EQ(folder.Calls("UnZip").at(0).text, "-x  \"\" \"/P/\" ");
  zip.Pack(3, UnsetStr, options, "/B/", nullptr, output);
  EXPECT_EQ(folder.Calls("Zip").at(0).text, " -D  \"\" \"/B/\" ");
}

TEST(Zip, RemoveItemsSendsDashDInTheZip32jForm) {
  Folder folder(doubles::kAll);
  TZip32 zip;
  TArchiverOptions options;
  const vcl::TStringList members({"A.MID"});
  // The length of the string on entry is the buffer size the library is told, which the log shows
  // as 16.
  std::string output(16, ' ');
  zip.RemoveItems(3, "a.zip", options, "/ignored/", &members, output);
  // The folder argument has no place in this command, and -D is there because a is not given.
  EXPECT_EQ(zip.CommandLine(), "-d -D  \"a.zip\" \"A.MID\" ");
  const auto calls = folder.Calls("Zip");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].lib, "ZIP32J");
  EXPECT_EQ(calls[0].size, "16");
}

TEST(Zip, WalkPrefersLmzip32ThenZip32j) {
  {
    Folder folder(doubles::kAll);
    // The double returns this as the archive handle, and OpenArchive must pass it on as it is.
    Folder::Answer("LMZIP32", "OPEN", "4");
    TZip32 zip;
    EXPECT_EQ(zip.OpenArchive(2, "/M/a.zip", 7), 4u);
    ARCHIVER_MEMBER_INFO info{};
    zip.FindFirst(4, &info, "*");
    zip.FindNext(4, &info);
    zip.CloseArchive(4);
    // Joining the calls into one string checks library, entry and order together, and a surplus
    // call would show as well.
    std::string seen;
    for (const auto& call : folder.Calls()) seen += call.lib + " " + call.entry + ";";
    EXPECT_EQ(
        seen,
        "LMZIP32 UnzipOpenArchive;LMZIP32 UnzipFindFirst;LMZIP32 UnzipFindNext;LMZIP32 UnzipCloseArchive;");
  }
}

TEST(Zip, WalkFallsBackOnZip32jBeforeUnzip32) {
  // Leaves out LMZIP32.DLL, the first choice for walking. UNZIP32.DLL is present, yet ZIP32J.DLL
  // must come before it.
  Folder folder({"UNZIP32.DLL", "ZIP32J.DLL"});
  TZip32 zip;
  zip.OpenArchive(2, "/M/a.zip", 7);
  const auto calls = folder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The entry is spelled UnZip in this library but Unzip in LMZIP32.DLL, so the name looked up
  // depends on the library chosen.
  EXPECT_EQ(calls[0].lib + " " + calls[0].entry, "ZIP32J UnZipOpenArchive");
}

TEST(Zip, WithOnlyLmzip32UnpacksAndRepacksAnew) {
  Folder folder({"LMZIP32.DLL"});
  TZip32 zip;
  TArchiverOptions options;
  // The same options go through two builders. Unpack turns them into -o --i -j, while packing
  // through LMZIP32.DLL starts with -ru and gives a=1 neither -S nor -D, unlike the form for
  // ZIP32J.DLL.
  options.Setc(1);
  options.Setx(0);
  options.Setn(1);
  options.Seta(1);
  std::string output;
  zip.Unpack(3, "/M/a.zip", options, "/P/", nullptr, output);
  EXPECT_EQ(zip.CommandLine(), "-x -o --i -j  \"/M/a.zip\" \"/P/\" ");

  // A real file is needed here, because packing through LMZIP32.DLL takes the old archive away.
  const std::string archive = folder.Write("a.zip", "old");
  const vcl::TStringList members({"A.MID"});
  zip.Pack(3, archive, options, "/ignored/", &members, output);
  EXPECT_EQ(zip.CommandLine(), "-ru -o -j  \"" + archive + "\" \"A.MID\" ");
  EXPECT_FALSE(std::filesystem::exists(archive));  // written anew from the listed files

  // The text is included, so each call is tied to the exact line it was given.
  std::string seen;
  for (const auto& call : folder.Calls()) seen += call.lib + " " + call.entry + " " + call.text + ";";
  EXPECT_EQ(seen, "LMZIP32 Unzip -x -o --i -j  \"/M/a.zip\" \"/P/\" ;LMZIP32 Zip " + zip.CommandLine() + ";");
}

// Written anew through LMZIP32.DLL: the old archive is gone while the library
// runs, but comes back whole when the library fails or cannot be called.
TEST(Zip, RepackingAnewKeepsTheOldArchiveUntilItSucceeds) {
  // Counts the names that begin with "a.zip", which takes in the archive and anything set aside
  // under a longer form of its name. One therefore means the archive alone, and zero means that
  // nothing stayed behind.
  auto sideFiles = [](const Folder& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      count += entry.path().filename().string().rfind("a.zip", 0) == 0 ? 1 : 0;
    return count;
  };
  const vcl::TStringList members({"A.MID"});
  TArchiverOptions options;
  std::string output;
  {
    Folder folder({"LMZIP32.DLL"});
    TZip32 zip;
    zip.FreeDLL();  // only this folder's library, whatever ran before
    zip.LoadDLL();
    const std::string archive = folder.Write("a.zip", "old");
    // A failing command result: Pack must return it and still put the old archive back.
    Folder::Answer("LMZIP32", "RESULT", "32773");
    EXPECT_EQ(zip.Pack(3, archive, options, "", &members, output), 32773);
    // Answers hold until they are changed, so the success run below needs the result set back to
    // zero.
    Folder::Answer("LMZIP32", "RESULT", "0");
    EXPECT_EQ(doubles::ReadFile(archive), "old");
    EXPECT_EQ(sideFiles(folder), 1);
    EXPECT_EQ(zip.Pack(3, archive, options, "", &members, output), 0);
    EXPECT_FALSE(std::filesystem::exists(archive));  // the double writes nothing
    EXPECT_EQ(sideFiles(folder), 0);
  }
  {
    Folder folder({}, {"LMZIP32.DLL"});  // no "Zip" entry: the call raises
    TZip32 zip;
    zip.FreeDLL();
    zip.LoadDLL();
    const std::string archive = folder.Write("a.zip", "old");
    // Here the failure is an exception and not a result code, and the old archive has to come back
    // on this path too.
    EXPECT_EQ(ErrorOf([&] { zip.Pack(3, archive, options, "", &members, output); }),
              "Zip のエントリが見つかりません。");
    EXPECT_EQ(doubles::ReadFile(archive), "old");
    EXPECT_EQ(sideFiles(folder), 1);
    // Lets go of the library without entries, so that a later test does not meet it still loaded.
    zip.FreeDLL();
  }
}

TEST(Zip, WithOnlyUnzip32UnpacksButCannotPack) {
  Folder folder({"UNZIP32.DLL"});
  TZip32 zip;
  TArchiverOptions options;
  std::string output;
  zip.Unpack(3, "/M/a.zip", options, "/P/", nullptr, output);
  EXPECT_EQ(folder.Calls("UnZip").size(), 1u);
  // Both refusals must come before any library is called, so the log still holds only the Unpack
  // at the end.
  EXPECT_EQ(ErrorOf([&] { zip.Pack(3, "/M/a.zip", options, "/P/", nullptr, output); }), kNoPacker);
  EXPECT_EQ(ErrorOf([&] { zip.RemoveItems(3, "/M/a.zip", options, "", nullptr, output); }), kNoPacker);
  EXPECT_EQ(folder.Calls().size(), 1u);
}

TEST(Zip, WithOnlyZip32jPacksButCannotUnpack) {
  Folder folder({"ZIP32J.DLL"});
  TZip32 zip;
  TArchiverOptions options;
  std::string output;
  EXPECT_EQ(ErrorOf([&] { zip.Unpack(3, "/M/a.zip", options, "/P/", nullptr, output); }), kNoUnpacker);
  // An empty folder is dropped from the line, and the archive is then its last word.
  zip.Pack(3, "/M/a.zip", options, "", nullptr, output);
  const auto calls = folder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].entry, "Zip");
  EXPECT_EQ(calls[0].text, " -D  \"/M/a.zip\" ");
}

TEST(Zip, WithNoLibraryNothingWorks) {
  Folder folder({});
  // The constructor itself raises, so no driver object ever exists without a library.
  EXPECT_EQ(ErrorOf([] { TZip32 zip; }),
            "ZIP 形式書庫を解凍するには UNZIP32.DLL が、作成するには ZIP32J.DLL が必要です。");
  // The probe answers false here and lets no exception out, so callers can ask without a try
  // block.
  EXPECT_FALSE(IsZipArchive("/M/a.zip"));
}

TEST(Zip, CachedEntryStaysWithTheLibraryThatServedItFirst) {
  Folder folder({"LMZIP32.DLL"});
  TZip32 zip;
  TArchiverOptions options;
  std::string output;
  // The first call looks up the unpack entry, and with one library present it can only come from
  // LMZIP32.DLL.
  zip.Unpack(3, "a.zip", options, "", nullptr, output);
  // Adds the preferred library while the driver is alive. The second Unpack loads it, yet the
  // entry already found stays in use, so both calls are logged for LMZIP32.
  std::filesystem::copy_file(std::string(ORVELLA_DOUBLES_DIR) + "/UNZIP32.DLL", folder.File("UNZIP32.DLL"));
  zip.Unpack(3, "a.zip", options, "", nullptr, output);
  EXPECT_TRUE(doubles::IsMapped(folder.File("UNZIP32.DLL")));  // the load step found it
  const auto calls = folder.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].lib, "LMZIP32");
}

TEST(Zip, MissingEntriesAreNamedAsAskedFor) {
  // The library loads but offers no entries, so the driver can be built and the error comes only
  // when an entry is needed.
  Folder folder({}, {"LMZIP32.DLL"});
  TZip32 zip;
  TArchiverOptions options;
  std::string output;
  // The message keeps the spelling UnZip, although the only library here uses Unzip in its entry
  // names.
  EXPECT_EQ(ErrorOf([&] { zip.OpenArchive(1, "a.zip", 0); }),
            "UnZipOpenArchive のエントリが見つかりません。");
  EXPECT_EQ(ErrorOf([&] { zip.Unpack(1, "a.zip", options, "", nullptr, output); }),
            "UnZip のエントリが見つかりません。");
  EXPECT_EQ(ErrorOf([&] { zip.Pack(1, "a.zip", options, "", nullptr, output); }),
            "Zip のエントリが見つかりません。");
}

TEST(Zip, ProbeClosesOnlyAnOpenedArchive) {
  Folder folder(doubles::kAll);
  // Handle zero means that the archive did not open, so there is nothing to close.
  Folder::Answer("LMZIP32", "OPEN", "0");
  EXPECT_FALSE(IsZipArchive("rel.zip"));
  Folder::Answer("LMZIP32", "OPEN", "6");
  EXPECT_TRUE(IsZipArchive("/M/a.zip"));
  const auto calls = folder.Calls();
  // Three calls: the failed open, the good open and its close. A close after the failed open would
  // make four.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].entry, "UnzipOpenArchive");
  EXPECT_EQ(calls[0].hwnd, "0");
  EXPECT_EQ(calls[0].mode, "8388610");
  // A relative name is expanded against the current folder before the call, whereas TarArchiveType
  // passes it as given.
  EXPECT_EQ(calls[0].text, std::filesystem::current_path().string() + "/rel.zip");
  EXPECT_EQ(calls[1].entry, "UnzipOpenArchive");
  EXPECT_EQ(calls[2].entry, "UnzipCloseArchive");
  EXPECT_EQ(calls[2].harc, "6");
}

class ZipSfx : public testing::Test {
 protected:
  ZipSfx() : folder(doubles::kAll) {}
  // Uses a new driver for each call and copies its command line out, as the driver is gone on
  // return. When MakeSfx raises, `commandLine` keeps its earlier value.
  std::int32_t MakeSfx(const std::string& arc, const std::string& dest) {
    TZip32 zip;
    std::string output;
    const std::int32_t result = zip.MakeSfx(8, arc, options, dest, output);
    commandLine = zip.CommandLine();
    return result;
  }
  Folder folder;
  TArchiverOptions options;
  std::string commandLine;
};

TEST_F(ZipSfx, JoinsTheStubAndTheArchiveBeforeCallingTheLibrary) {
  // Five bytes with an explicit length. The zero and the 0xff show that the join copies raw bytes
  // and does not stop at a terminator or change high values.
  folder.Write("sfx16.dat", std::string("DOS\0\xff", 5));
  folder.Write("sfx32gui.dat", "WIN32");
  const std::string archive = folder.Write("X.ZIP", "PK-archive");
  Folder::Answer("ZIP32J", "RESULT", "12");
  EXPECT_EQ(MakeSfx(archive, ""), 12);
  const std::string target = folder.File("X.EXE");
  // The target stands unquoted after -A, unlike the archive names in the other commands.
  EXPECT_EQ(commandLine, "-A " + target);
  EXPECT_EQ(doubles::ReadFile(target), std::string("DOS\0\xff", 5) + "PK-archive");
  const auto calls = folder.Calls("Zip");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].lib, "ZIP32J");
  EXPECT_EQ(calls[0].text, "-A " + target);
  EXPECT_EQ(calls[0].hwnd, "8");
  // The double reads the target while it handles the -A command, so this proves that the joined
  // file was complete before the call, not merely at the end.
  EXPECT_EQ(calls[0].fileHex, doubles::Hex(std::string("DOS\0\xff", 5) + "PK-archive"));
  EXPECT_EQ(doubles::ReadFile(archive), "PK-archive");  // the archive is left in place

  // gw=1 takes the stub from sfx32gui.dat; zero or not given takes sfx16.dat.
  options.Setgw(1);
  std::filesystem::create_directory(folder.File("out"));
  MakeSfx(archive, folder.File("out"));
  EXPECT_EQ(commandLine, "-A " + folder.File("out/X.EXE"));
  EXPECT_EQ(doubles::ReadFile(folder.File("out/X.EXE")), "WIN32PK-archive");

  options.Setgw(0);
  // Without an extension to replace, .EXE is appended. The folder has a closing slash this time,
  // and the path must come out the same either way.
  const std::string bare = folder.Write("NOEXT", "z");
  MakeSfx(bare, folder.File("out/"));
  EXPECT_EQ(doubles::ReadFile(folder.File("out/NOEXT.EXE")), std::string("DOS\0\xff", 5) + "z");
}

// The target may be the archive itself (an archive already named .EXE, a
// hard link, a link to it): refused before anything is written, so the
// archive is never cut down to the stub.
TEST_F(ZipSfx, RefusesATargetThatIsTheArchiveItself) {
  folder.Write("sfx16.dat", "DOS");
  std::filesystem::create_directory(folder.File("out"));
  const std::string exe = folder.Write("X.EXE", "PK-archive");
  const std::string zip = folder.Write("Y.ZIP", "PK-other");
  // The target out/Y.EXE has another path but is the same file on disk, so comparing names would
  // not reveal it.
  std::filesystem::create_hard_link(zip, folder.File("out/Y.EXE"));
  const std::string linked = folder.Write("Z.ZIP", "PK-third");
  // Here the target is a link that leads to the archive, and writing through it would destroy the
  // archive.
  std::filesystem::create_symlink(linked, folder.File("Z.EXE"));
  const struct { std::string archive, dest; } rows[] = {{exe, ""}, {zip, folder.File("out")}, {linked, ""}};
  for (const auto& row : rows) {
    // Read before the attempt, so the check below covers the content and not just the existence of
    // the file.
    const std::string before = doubles::ReadFile(row.archive);
    EXPECT_EQ(ErrorOf([&] { MakeSfx(row.archive, row.dest); }),
              "自己解凍書庫の作成先が元の書庫と同じファイルです。")
        << row.archive;
    EXPECT_EQ(doubles::ReadFile(row.archive), before) << row.archive;
  }
  EXPECT_TRUE(folder.Calls().empty());
}

TEST_F(ZipSfx, NamesTheStubItCannotFind) {
  const std::string archive = folder.Write("X.ZIP", "PK");
  // Only the other stub is present, so the error shows that the missing one is not quietly
  // replaced by it.
  folder.Write("sfx32gui.dat", "WIN32");
  EXPECT_EQ(ErrorOf([&] { MakeSfx(archive, ""); }),
            "zip 書庫からのDOS自己解凍書庫の作成には sfx16.dat が必要です。");
  // Swaps the stubs, to check the same rule for gw=1.
  std::filesystem::remove(folder.File("sfx32gui.dat"));
  folder.Write("sfx16.dat", "DOS");
  options.Setgw(1);
  EXPECT_EQ(ErrorOf([&] { MakeSfx(archive, ""); }),
            "zip 書庫からのWin32自己解凍書庫の作成には sfx32gui.dat が必要です。");
  EXPECT_FALSE(std::filesystem::exists(folder.File("X.EXE")));
  EXPECT_TRUE(folder.Calls().empty());
}

TEST_F(ZipSfx, FileErrorsPropagateAndTheLibraryIsNotCalled) {
  folder.Write("sfx16.dat", "DOS");
  const int open = doubles::OpenFileCount();
  // The archive is opened before the target is created, so a missing archive leaves no MISSING.EXE
  // behind.
  EXPECT_THROW(MakeSfx(folder.File("MISSING.ZIP"), ""), vcl::EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(folder.File("MISSING.EXE")));
  const std::string archive = folder.Write("X.ZIP", "PK");
  // The parent folder does not exist, so creating the target fails while the archive is already
  // open.
  EXPECT_THROW(MakeSfx(archive, folder.File("no/such/folder")), vcl::EFCreateError);
  EXPECT_EQ(doubles::OpenFileCount(), open);  // the archive was closed again
  EXPECT_TRUE(folder.Calls().empty());
}

TEST_F(ZipSfx, CopyFailureClosesEveryFileAndSaysSo) {
  folder.Write("sfx16.dat", "DOS");
  const std::string archive = folder.Write("X.ZIP", "PK");
  // The target can be opened through the link but not written, so the failure falls in the copy
  // and the library must not be called on a broken file.
  std::filesystem::create_symlink("/dev/full", folder.File("X.EXE"));  // every write fails
  const int open = doubles::OpenFileCount();
  EXPECT_THROW(MakeSfx(archive, ""), vcl::EWriteError);
  EXPECT_EQ(doubles::OpenFileCount(), open);
  EXPECT_TRUE(folder.Calls().empty());
}

TEST(Zip, SfxNeedsZip32j) {
  Folder folder({"UNZIP32.DLL", "LMZIP32.DLL"});
  // Stub and archive are both in place, so the missing ZIP32J.DLL is the only possible reason for
  // the refusal.
  folder.Write("sfx16.dat", "DOS");
  const std::string archive = folder.Write("X.ZIP", "PK");
  TZip32 zip;
  TArchiverOptions options;
  std::string output;
  EXPECT_EQ(ErrorOf([&] { zip.MakeSfx(1, archive, options, "", output); }),
            "ZIP 形式書庫からの自己解凍書庫作成には ZIP32J.DLL が必要です。");
  // The library is checked before anything is written, so no half-made program is left in the
  // folder.
  EXPECT_FALSE(std::filesystem::exists(folder.File("X.EXE")));
}

}  // namespace
