/*
 * Lists, packs and unpacks tar-family archives through one shared tar32.dll object, and recognises
 * their type for callers that have no driver yet. Unpack and Pack differ only in the command
 * letter: both store a built command line and let ExecCmd run it. The compression switch comes
 * from the object's runtime class, so the same code serves plain, gzip and bzip2 archives.
 * Self-extracting archives are joined here from a stub and the archive, without a library command.
 */
#include "archives/TAR32.h"

#include "archives/ArchiverLibrary.h"
#include "archives/CmdOpt.h"
#include "archives/FILTERS.h"
#include "platform/vcl/FileStream.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "platform/win/Window.h"

namespace {

// Index of "TarGetArchiveType" in the name list given to the library object below. The five names
// before it take 0 to 4, so a name inserted ahead of it would shift this value.
constexpr std::size_t aeGetArchiveType = 5;

TArchiverLibrary<6>& Library() {
  static TArchiverLibrary<6> library(
      "tar32.dll", "tar/tgz/taz/bz2 形式書庫を扱うには tar32.dll が 必要です。",
      {"Tar", "TarOpenArchive", "TarCloseArchive", "TarFindFirst", "TarFindNext", "TarGetArchiveType"});
  return library;
}

}  // namespace

// The qualified call names this class's own loader. In a constructor virtual dispatch would not
// reach an override in a derived class anyway.
TTar32::TTar32() { TTar32::LoadDLL(); }

void TTar32::LoadDLL() { Library().Load(); }

void TTar32::FreeDLL() { Library().Free(); }

HARC TTar32::OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) {
  return Library().OpenArchive(Handle, win::ExpandFileName(ArcFile), Mode);
}

std::int32_t TTar32::FindFirst(HARC hArc, void* Info, const std::string& WildName) {
  return Library().FindFirst(hArc, WildName, Info);
}

std::int32_t TTar32::FindNext(HARC hArc, void* Info) { return Library().FindNext(hArc, Info); }

std::int32_t TTar32::CloseArchive(HARC hArc) { return Library().CloseArchive(hArc); }

std::int32_t TTar32::Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  SetCommandLine(BuildCmdLine("x", ArcFile, Options, DestDir, FileList));
  return ExecCmd(Handle, Output);
}

std::int32_t TTar32::Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                          const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  SetCommandLine(BuildCmdLine("c", ArcFile, Options, DestDir, FileList));
  return ExecCmd(Handle, Output);
}

std::int32_t TTar32::MakeSfx(win::HWND, const std::string& ArcFile, const TArchiverOptions&,
                             const std::string& DestDir, std::string&) {
  // Tests the runtime class, since TBZ232 inherits this method unchanged. It comes before the stub
  // search, so a bzip2 archive gets this message even when the stub is absent too.
  if (InheritsFrom<TBZ232>()) throw EArchiver("BZ2 形式書庫は自己解凍形式にできません。");
  const std::string stub = win::SearchPath("kmtarsef.exe");
  if (stub.empty()) throw EArchiver("tar/tgz 書庫からの自己解凍書庫の作成には kmtarsef.exe が必要です。");
  // Only the last extension changes: "songs.tar.gz" becomes "songs.tar.EXE". With a DestDir, the
  // file name alone is kept and joined to that folder.
  std::string target = win::ChangeFileExt(ArcFile, ".EXE");
  if (!DestDir.empty()) target = JoinPath(DestDir, win::ExtractFileName(target));
  WriteSfxFile(stub, ArcFile, target);
  return 0;
}

// Switches in this order: "-AH" (a > 0), "-I" (a = 0), "--display-dialog=0"
// (n > 0), "-g" (o > 0), "--check-all-path=<p>", "--use-directory=<x>", for
// TTgz32 "-z" or "-z<jm>" and for TBZ232 "-B" or "-B<jm>" (jm 1 or more), then
// UserOptions, "-f" and the quoted archive, "-o" and the quoted folder (each
// pair only when given), the quoted members and UserFileList.
std::string TTar32::BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                 const TArchiverOptions& Options, const std::string& Dir,
                                 const vcl::TStrings* FileList) const {
  TCmdOpt cmd;
  // The two tests leave a gap on purpose of the values: 1 gives "-AH", 0 gives "-I", and a switch
  // not given (-1) gives neither.
  if (Options.a() > 0) cmd.Add("-AH");
  if (Options.a() == 0) cmd.Add("-I");
  if (Options.n() > 0) cmd.Add("--display-dialog=0");
  if (Options.o() > 0) cmd.Add("-g");
  // AddInt puts one dash before the name itself, so the single dash written here yields the
  // double-dash form.
  cmd.AddInt("-check-all-path=", Options.p());
  cmd.AddInt("-use-directory=", Options.x());
  if (InheritsFrom<TTgz32>()) {
    // A level below 1, not given included, leaves the choice to the library with a bare "-z"; jm =
    // 6 gives "-z6". The bzip2 branch below follows the same rule with "B".
    if (Options.jm() < 1) {
      cmd.Add("-z");
    } else {
      cmd.AddInt("z", Options.jm());
    }
  }
  if (InheritsFrom<TBZ232>()) {
    if (Options.jm() < 1) {
      cmd.Add("-B");
    } else {
      cmd.AddInt("B", Options.jm());
    }
  }
  cmd.Add(Options.UserOptions());
  // "-f" and "-o" take the next word as their value, so a name or folder not
  // given leaves out the switch too.
  if (!ArcFile.empty() && ArcFile != UnsetStr) {
    cmd.Add("-f");
    cmd.AddFile("", ArcFile);
  }
  if (!Dir.empty() && Dir != UnsetStr) {
    cmd.Add("-o");
    cmd.AddDir("", Dir);
  }
  if (FileList != nullptr) cmd.AddList("", *FileList);
  cmd.Add(Options.UserFileList());
  return Command + cmd.CmdLine();
}

std::int32_t TTar32::ExecCmd(win::HWND Handle, std::string& Output) {
  const std::int32_t result = Library().Command(Handle, CommandLine(), Output);
  // Runs whatever the result code was, but is skipped when the command call raises.
  if (Handle != 0) win::SetForegroundWindow(Handle);
  return result;
}

TArchiverType TarArchiveType(const std::string& FileName) {
  try {
    // Callers may ask for a type before any TTar32 exists, so the library is loaded here before
    // its entry is looked up.
    Library().Load();
    const int code = Library().Entry<ARCHIVER_GET_TYPE_PROC>(aeGetArchiveType)(FileName.c_str());
    // Several codes fold into one driver type: 2 to 5 all give atTgz, 6 and 7 give atBZ2. Any
    // other code counts as not a tar-family file.
    switch (code) {
      case 1: return atTar;
      case 2:
      case 3:
      case 4:
      case 5: return atTgz;
      case 6:
      case 7: return atBZ2;
      default: return atNone;
    }
  } catch (...) {
    // A failed load or a missing entry ends here as well, so the caller can't tell it from a file
    // of another type.
    return atNone;
  }
}
