/*
 * Drives CAB32.DLL through one library object that all TCab32 objects and IsCabArchive share. A
 * command method builds its text, stores it with SetCommandLine and then sends the stored text, so
 * CommandLine() still shows the command when loading the library or finding its entry raises. The
 * walk methods go straight to the library object and leave the stored text alone.
 */
#include "archives/CAB32.h"

#include "archives/ArchiverLibrary.h"
#include "platform/win/Paths.h"

namespace {

TArchiverLibrary<5>& Library() {
  // Built on the first call, which is also when its reset hook is registered with the platform
  // context.
  static TArchiverLibrary<5> library(
      "CAB32.DLL", "CAB 形式書庫を扱うには CAB32.DLL が 必要です。",
      {"Cab", "CabOpenArchive", "CabCloseArchive", "CabFindFirst", "CabFindNext"});
  return library;
}

}  // namespace

TCab32::TCab32() { TCab32::LoadDLL(); }

void TCab32::LoadDLL() { Library().Load(); }

// Unloads the library for every TCab32 object, not just this one. Later calls load it again,
// except FindNext, which has no load step, so a walk must be finished first.
void TCab32::FreeDLL() { Library().Free(); }

HARC TCab32::OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) {
  return Library().OpenArchive(Handle, win::ExpandFileName(ArcFile), Mode);
}

std::int32_t TCab32::FindFirst(HARC hArc, void* Info, const std::string& WildName) {
  return Library().FindFirst(hArc, WildName, Info);
}

std::int32_t TCab32::FindNext(HARC hArc, void* Info) { return Library().FindNext(hArc, Info); }

std::int32_t TCab32::CloseArchive(HARC hArc) { return Library().CloseArchive(hArc); }

std::int32_t TCab32::Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  // A name not given is not expanded: it stays "not given".
  const std::string archive = ArcFile == UnsetStr ? ArcFile : win::ExpandFileName(ArcFile);
  SetCommandLine(BuildCmdLine("-x", archive, Options, DestDir, FileList));
  return Library().Command(Handle, CommandLine(), Output);
}

std::int32_t TCab32::Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                          const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  SetCommandLine(BuildCmdLine("-a", ArcFile, Options, DestDir, FileList));
  return Library().Command(Handle, CommandLine(), Output);
}

std::int32_t TCab32::MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                             const std::string& DestDir, std::string& Output) {
  // The null list leaves out member names; UserFileList is still appended by the tail.
  SetCommandLine(BuildCmdLine("-f", ArcFile, Options, DestDir, nullptr));
  return Library().Command(Handle, CommandLine(), Output);
}

std::string TCab32::BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                 const TArchiverOptions& Options, const std::string& Dir,
                                 const vcl::TStrings* FileList) {
  TCmdOpt cmd;
  // These switches are tested for certain values, so an unset -1 matches none of them. With c = 1,
  // r = 2 and x = 0, n unset, the command "-x" becomes "-x -o -r -j" before the tail; the value of
  // r itself is not passed on.
  if (Options.c() == 1) cmd.Add("-o");
  if (Options.n() == 1) cmd.Add("-i");
  if (Options.r() > 0) cmd.Add("-r");
  if (Options.x() == 0) cmd.Add("-j");
  AddCommandTail(cmd, Options, ArcFile, Dir, FileList);
  return Command + cmd.CmdLine();
}

// Needs no driver object: the probe loads the library itself and leaves it loaded.
bool IsCabArchive(const std::string& FileName) { return Library().Probe(FileName); }
