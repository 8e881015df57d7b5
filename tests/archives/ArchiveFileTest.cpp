// The archive file component: type detection by extension and by probing,
// driver choice on writing FileName and ArchiverType, the output buffer,
// Unpack, and the response file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archives/ARCHIVES.h"
#include "archives/ARJ32.h"
#include "archives/CAB32.h"
#include "archives/LHA32.h"
#include "archives/RAR32.h"
#include "archives/TAR32.h"
#include "archives/ZIP32.h"
#include "tests/archives/Doubles.h"

namespace {

using doubles::Folder;

// Gives "" when nothing is thrown, so comparing with an expected message also fails if the error
// is missing. Exceptions other than EArchiver pass through to the test framework.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EArchiver& e) {
    return e.Message();
  }
  return "";
}

// A missing driver gets a name as well, so that the tables can compare plain strings without a
// null check.
std::string DriverClass(const TArchiveFile& file) {
  return file.Archiver() != nullptr ? file.Archiver()->ClassName() : "none";
}

TEST(ArchiveFile, NewComponentHasNoDriver) {
  TArchiveFile file(nullptr);
  EXPECT_EQ(file.ArchiverType(), atAutoDetect);
  EXPECT_EQ(file.OutputSize(), 0);
  EXPECT_EQ(file.FileName(), UnsetStr);
  EXPECT_EQ(file.LastCmdLine(), "");
  // -1 means that the switch is not given, as opposed to 0 or a higher value.
  EXPECT_EQ(file.Options()->x(), -1);
  // With neither a file name nor a driver there is nothing to derive a type from, so Unpack has to
  // fail instead of calling a library.
  EXPECT_EQ(ErrorOf([&] { file.Unpack(1, "/P/", nullptr); }), "書庫の形式を判別できません。");
}

TEST(ArchiveFile, FileNameChoosesTheDriverByExtension) {
  Folder folder(doubles::kAll);
  struct {
    const char* name;
    TArchiverType type;
    const char* driver;
  } rows[] = {
      {"A.LZH", atLha, "TLha32"},       {"a.lzh", atLha, "TLha32"},
      {"x/a.LzH", atLha, "TLha32"},     {"A.ZIP", atZip, "TZip32"},
      {"A.CAB", atCab, "TCab32"},       {"a.arj", atArj, "TArj32"},
      {"A.RAR", atRar, "TRar32"},       {"A.TAR", atTar, "TTar32"},
      {"A.TGZ", atTgz, "TTgz32"},       {"A.Z", atTgz, "TTgz32"},
      {"a.z", atTgz, "TTgz32"},         {"A.TAZ", atTgz, "TTgz32"},
      {"A.TAR.GZ", atTgz, "TTgz32"},    {"A.gz", atTgz, "TTgz32"},
      {"A.BZ2", atBZ2, "TBZ232"},       {"A.TXT", atAutoDetect, "none"},
      {"README", atAutoDetect, "none"}, {"d.lzh/README", atAutoDetect, "none"},
      {"A.LZH.", atAutoDetect, "none"}, {"A.ZIPX", atAutoDetect, "none"},
  };
  // Only the last extension counts, in any letter case: "A.TAR.GZ" is decided by ".GZ". The dot of
  // a folder does not count, so "d.lzh/README" has no extension, and neither "A.LZH." nor the
  // longer "A.ZIPX" matches. Each row takes a new component, because an unrecognised name would
  // otherwise keep the driver of the row before.
  for (const auto& row : rows) {
    TArchiveFile file(nullptr);
    file.SetFileName(row.name);
    EXPECT_EQ(file.ArchiverType(), row.type) << row.name;
    EXPECT_EQ(DriverClass(file), row.driver) << row.name;
    EXPECT_EQ(file.FileName(), row.name);
  }
  // Only ".exe" makes the detection look at the file.
  EXPECT_TRUE(folder.Calls().empty());
}

TEST(ArchiveFile, UnrecognisedNameKeepsTheOldDriver) {
  Folder folder(doubles::kAll);
  TArchiveFile file(nullptr);
  file.SetFileName("A.LZH");
  TArchiver* driver = file.Archiver();
  file.SetFileName("B.TXT");
  EXPECT_EQ(file.Archiver(), driver);
  EXPECT_EQ(file.ArchiverType(), atLha);
  EXPECT_EQ(file.FileName(), "B.TXT");
  // The LHA driver chosen for the earlier name builds this command line, although the new name has
  // an unknown extension.
  file.Unpack(1, "/P/", nullptr);
  EXPECT_EQ(file.LastCmdLine(), "x -+  \"B.TXT\" \"/P/\" ");
}

TEST(ArchiveFile, WritingArchiverType) {
  Folder folder(doubles::kAll);
  TArchiveFile file(nullptr);
  file.SetArchiverType(atZip);
  TArchiver* first = file.Archiver();
  ASSERT_NE(first, nullptr);
  file.SetArchiverType(atZip);  // a new driver each time
  EXPECT_NE(file.Archiver(), first);
  EXPECT_EQ(DriverClass(file), "TZip32");
  TArchiver* second = file.Archiver();

  // atNone is ignored altogether: type and driver stay as they were.
  file.SetArchiverType(atNone);
  EXPECT_EQ(file.ArchiverType(), atZip);
  EXPECT_EQ(file.Archiver(), second);

  // Auto-detect is stored as the type, but the driver already chosen stays in use.
  file.SetArchiverType(atAutoDetect);
  EXPECT_EQ(file.ArchiverType(), atAutoDetect);
  EXPECT_EQ(file.Archiver(), second);

  // A number that stands for no supported type; the cast is needed to pass it at all. The refusal
  // must leave the type at atAutoDetect.
  const auto outside = static_cast<TArchiverType>(12);
  EXPECT_EQ(ErrorOf([&] { file.SetArchiverType(outside); }),
            "現在のバージョンではこの形式の書庫をサポートしていません。");
  EXPECT_EQ(file.ArchiverType(), atAutoDetect);

  // Stored form data may hold a value of a later version.
  file.BeginLoading();
  // While loading, the value is stored without any check and without a change of driver.
  file.SetArchiverType(outside);
  EXPECT_EQ(file.ArchiverType(), outside);
  EXPECT_EQ(file.Archiver(), second);
  file.EndReading();
  // Once loading is over the same value is refused again, even though the property already holds
  // it.
  EXPECT_THROW(file.SetArchiverType(outside), EArchiver);
}

TEST(ArchiveFile, LoadFailureChangesNothing) {
  // Only the LHA library is present, so the ZIP, CAB or RAR types have no library to load.
  Folder folder({"UNLHA32.DLL"});
  TArchiveFile file(nullptr);
  file.SetFileName("A.LZH");
  TArchiver* driver = file.Archiver();
  EXPECT_EQ(ErrorOf([&] { file.SetFileName("B.CAB"); }), "CAB 形式書庫を扱うには CAB32.DLL が 必要です。");
  // The write is refused as a whole: name, type and driver still belong together, and the
  // component can go on working with the old archive.
  EXPECT_EQ(file.FileName(), "A.LZH");
  EXPECT_EQ(file.ArchiverType(), atLha);
  EXPECT_EQ(file.Archiver(), driver);
  EXPECT_THROW(file.SetArchiverType(atRar), EArchiver);
  EXPECT_EQ(file.ArchiverType(), atLha);
}

TEST(ArchiveFile, OutputSize) {
  TArchiveFile file(nullptr);
  file.SetOutputSize(8192);
  EXPECT_EQ(file.OutputSize(), 8192);
  // The buffer reads as an empty string right after it is sized, before a library has written to
  // it.
  EXPECT_EQ(file.Output()[0], '\0');
  file.SetOutputSize(0);
  EXPECT_EQ(file.OutputSize(), 0);
  // A real size is set first, so that the negative value has something to reduce to 0.
  file.SetOutputSize(16);
  file.SetOutputSize(-5);
  EXPECT_EQ(file.OutputSize(), 0);
}

TEST(ArchiveFile, OutputSizeEmptiesABufferTheLibraryWroteInto) {
  Folder folder(doubles::kAll);
  Folder::Answer("UNLHA32", "OUTPUT", "2 files");
  TArchiveFile file(nullptr);
  file.SetFileName("/M/song.lzh");
  // The second 8192 shows that writing the same size again also empties the buffer. With 4 the
  // buffer is shorter than the seven characters of the answer, so only the first one is compared.
  for (int size : {8192, 8192, 4}) {
    file.SetOutputSize(size);
    ASSERT_EQ(file.Output()[0], '\0') << size;
    file.Unpack(1, "/P/", nullptr);
    ASSERT_EQ(file.Output()[0], '2') << size;
  }
}

TEST(ArchiveFile, UnpackAsTheProgramCallsIt) {
  Folder folder(doubles::kAll);
  Folder::Answer("UNLHA32", "OUTPUT", "2 files");
  // The double returns this number from its call, and Unpack has to hand it on unchanged.
  Folder::Answer("UNLHA32", "RESULT", "32773");
  vcl::TComponent owner(nullptr);
  auto* file = new TArchiveFile(&owner);  // freed by its owner
  file->SetFileName("/M/song.lzh");
  file->Options()->Setx(1);
  file->SetOutputSize(8192);
  EXPECT_EQ(file->Unpack(61, "/P/TEST/", nullptr), 32773);
  // The option stands between the fixed "x -+" and the archive name. Without options the two
  // blanks there stay, as in the command lines of the other tests.
  EXPECT_EQ(file->LastCmdLine(), "x -+ -x1  \"/M/song.lzh\" \"/P/TEST/\" ");
  EXPECT_STREQ(file->Output().c_str(), "2 files");
  const auto calls = folder.Calls("Unlha");
  ASSERT_EQ(calls.size(), 1u);
  // The window handle given to Unpack, 61, and the size of the output buffer must arrive at the
  // library as they are.
  EXPECT_EQ(calls[0].hwnd, "61");
  EXPECT_EQ(calls[0].size, "8192");
  EXPECT_EQ(calls[0].buffer, "buffer");
  EXPECT_EQ(calls[0].text, file->LastCmdLine());
}

TEST(ArchiveFile, FailedUnpackKeepsTheLastCommandLine) {
  // The second list names libraries that can be loaded but lack their entry points. Choosing the
  // LHA driver therefore succeeds below, and the failure appears only in Unpack.
  Folder folder({"CAB32.DLL"}, {"UNLHA32.DLL"});
  TArchiveFile file(nullptr);
  file.SetFileName("/M/a.cab");
  file.Unpack(1, "/P/", nullptr);
  const std::string last = file.LastCmdLine();
  EXPECT_EQ(last, "-x  \"/M/a.cab\" \"/P/\" ");
  file.SetFileName("/M/a.lzh");
  EXPECT_THROW(file.Unpack(1, "/P/", nullptr), EArchiver);  // its library has no entries
  // The command line still shows the CAB call, the last one that went through.
  EXPECT_EQ(file.LastCmdLine(), last);
}

TEST(ArchiveFile, ExeFilesAreProbedByAllSixLibrariesInOrder) {
  Folder folder(doubles::kAll);
  TArchiveFile file(nullptr);
  file.SetFileName("SETUP.EXE");
  EXPECT_EQ(DriverClass(file), "none");
  // The probes for RAR, ARJ, CAB, ZIP and LHA receive the absolute path even though the component
  // was given a bare name; the TAR probe receives the name as it is.
  const std::string full = std::filesystem::current_path().string() + "/SETUP.EXE";
  std::string seen;
  // Joins entry names and arguments in call order, so one comparison covers the order, the
  // arguments and any surplus call.
  for (const auto& call : folder.Calls()) seen += call.entry + " " + call.text + ";";
  EXPECT_EQ(seen, "TarGetArchiveType SETUP.EXE;UnrarOpenArchive " + full +
                      ";UnrarCloseArchive ;UnarjOpenArchive " + full + ";UnarjCloseArchive ;CabOpenArchive " +
                      full + ";CabCloseArchive ;UnzipOpenArchive " + full + ";UnlhaOpenArchive " + full +
                      ";UnlhaCloseArchive ;");
}

TEST(ArchiveFile, ProbeOrderDecidesBetweenLibrariesThatAccept) {
  // The probes run in the order t, r, a, c, z, l and the last one to accept wins: "tr" gives RAR,
  // "ra" gives ARJ, and "tracl" gives LHA because l comes last. The order of the letters in a row
  // has no effect.
  Folder folder(doubles::kAll);
  struct {
    const char* accepting;  // letters: t(ar code 1), g(zip code 3), b(zip2 code 6), r, a(rj), c, z, l
    TArchiverType type;
  } rows[] = {{"", atNone},  {"t", atTar},  {"g", atTgz},  {"b", atBZ2},     {"tr", atRar}, {"ra", atArj},
              {"ac", atCab}, {"cz", atZip}, {"zl", atLha}, {"tracl", atLha}, {"tz", atZip}, {"l", atLha}};
  for (const auto& row : rows) {
    const std::string letters = row.accepting;
    auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    // The TAR library answers with a code instead of yes or no, so it alone can lead to three
    // types. Every library gets an answer in each row, so that none is left over from the row
    // before.
    Folder::Answer("TAR32", "TYPE", has('t') ? "1" : has('g') ? "3" : has('b') ? "6" : "0");
    Folder::Answer("UNRAR32", "OPEN", has('r') ? "1" : "0");
    Folder::Answer("UNARJ32J", "OPEN", has('a') ? "1" : "0");
    Folder::Answer("CAB32", "OPEN", has('c') ? "1" : "0");
    Folder::Answer("LMZIP32", "OPEN", has('z') ? "1" : "0");
    Folder::Answer("UNLHA32", "OPEN", has('l') ? "1" : "0");
    // The second argument makes no difference for an .exe name, nor does its letter case.
    EXPECT_EQ(GetArchiverType("SETUP.EXE", true), row.type) << row.accepting;
    EXPECT_EQ(GetArchiverType("setup.exe", false), row.type) << row.accepting;
  }
  // A self-extracting LHA archive that the ZIP library also accepts.
  Folder::Answer("LMZIP32", "OPEN", "1");
  Folder::Answer("UNLHA32", "OPEN", "1");
  TArchiveFile file(nullptr);
  file.SetFileName("LHASFX.Exe");
  EXPECT_EQ(DriverClass(file), "TLha32");
}

TEST(ArchiveFile, ProbingWithoutLibrariesFindsNothing) {
  Folder folder({});
  // A missing library is passed over while probing. This differs from choosing a type by
  // extension, where it raises an error.
  EXPECT_EQ(GetArchiverType("SETUP.EXE", true), atNone);
}

// Prepares an LHA archive with a response file name set. The usage set keeps its default, which
// includes unpacking, so passing a member list is enough to have the file written.
class ResponseFile : public testing::Test {
 protected:
  ResponseFile() : folder(doubles::kAll), file(nullptr) {
    file.SetFileName("/M/a.lzh");
    file.Options()->SetResFileName(folder.File("LIST.TXT"));
  }
  // The text of the latest call. At least one Unpack must have reached the library, since back()
  // needs a list that is not empty.
  std::string Sent() { return folder.Calls("Unlha").back().text; }
  // Declared before the component, so the libraries are in place when its driver is chosen and are
  // removed only after the component is destroyed.
  Folder folder;
  TArchiveFile file;
  const vcl::TStringList members{{"A.MID", "B.MID"}};
};

TEST_F(ResponseFile, DoublesAQuoteInsideAName) {
  const vcl::TStringList quoted{{"A\"B.MID", "\""}};
  file.Unpack(1, "/P/", &quoted);
  // Each name is put in quotes, a quote inside it is doubled, and \r\n ends the line. The name
  // that is a single quote therefore becomes four quotes.
  EXPECT_EQ(doubles::ReadFile(folder.File("LIST.TXT")), "\"A\"\"B.MID\"\r\n\"\"\"\"\r\n");
}

TEST_F(ResponseFile, ReplacesTheMembersByOneAtEntry) {
  // The old content has 26 bytes and the new only 18, so a file that was overwritten without being
  // cut would show a remainder.
  folder.Write("LIST.TXT", "old content that is longer");
  file.Unpack(1, "/P/", &members);
  EXPECT_EQ(doubles::ReadFile(folder.File("LIST.TXT")), "\"A.MID\"\r\n\"B.MID\"\r\n");
  EXPECT_EQ(Sent(), "x -+  \"/M/a.lzh\" \"/P/\" \"@" + folder.File("LIST.TXT") + "\" ");
  ASSERT_NE(ResFileList, nullptr);
  EXPECT_EQ(ResFileList->Count(), 1);

  // A later use rewrites the one entry.
  file.Options()->SetResFileName(folder.File("OTHER.TXT"));
  // A list without items still counts as a list: the file is written empty and its @ entry is
  // made. Only a null pointer, as used in the next test, skips the file.
  const vcl::TStringList none;
  file.Unpack(1, "/P/", &none);
  EXPECT_EQ(doubles::ReadFile(folder.File("OTHER.TXT")), "");
  EXPECT_EQ(ResFileList->CommaText(), "@" + folder.File("OTHER.TXT"));
}

// Four things are needed: a name that is not empty, a name that is not UnsetStr, ruOnUnpack in the
// usage set, and a list that is not null. Each step breaks one of them and leaves the others
// intact.
TEST_F(ResponseFile, IsSkippedUnlessEveryConditionHolds) {
  const std::string plain = "x -+  \"/M/a.lzh\" \"/P/\" \"A.MID\" \"B.MID\" ";
  file.Options()->SetResFileName("");
  file.Unpack(1, "/P/", &members);
  EXPECT_EQ(Sent(), plain);
  file.Options()->SetResFileName(UnsetStr);
  file.Unpack(1, "/P/", &members);
  EXPECT_EQ(Sent(), plain);
  file.Options()->SetResFileName(folder.File("LIST.TXT"));
  file.Options()->SetResFileUsage(TResFileUsage{ruOnPack, ruOnRemoveItem});
  file.Unpack(1, "/P/", &members);
  EXPECT_EQ(Sent(), plain);
  file.Options()->SetResFileUsage(TResFileUsage{ruOnUnpack});
  file.Unpack(1, "/P/", nullptr);
  // With a null list there are neither members nor an @ entry on the command line.
  EXPECT_EQ(Sent(), "x -+  \"/M/a.lzh\" \"/P/\" ");
  EXPECT_FALSE(std::filesystem::exists(folder.File("LIST.TXT")));
  EXPECT_EQ(ResFileList, nullptr);
}

TEST_F(ResponseFile, UnwritableFileStopsTheUnpack) {
  file.Options()->SetResFileName(folder.File("no/such/LIST.TXT"));
  EXPECT_THROW(file.Unpack(1, "/P/", &members), vcl::EFCreateError);
  // The response file is written before the library is called, so a failure there means that
  // nothing was unpacked.
  EXPECT_TRUE(folder.Calls("Unlha").empty());
}

}  // namespace
