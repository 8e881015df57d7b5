/*
 * Lists and unpacks RAR archives by passing every call to one library object that all TRar32
 * objects and IsRarArchive share. Unpack builds the switches, stores the finished line in the
 * driver and sends the stored line to the library's command entry. Listing goes through
 * OpenArchive, whose handle then serves FindFirst, FindNext and finally CloseArchive.
 */
#include "archives/RAR32.h"

#include "archives/ArchiverLibrary.h"
#include "platform/win/Paths.h"

namespace {

TArchiverLibrary<5>& Library() {
  // Built on the first call and kept until the program ends, so loading through one driver object
  // serves the others too.
  static TArchiverLibrary<5> library(
      "UNRAR32.DLL", "この機能の使用には UNRAR32.DLL が 必要です。",
      {"Unrar", "UnrarOpenArchive", "UnrarCloseArchive", "UnrarFindFirst", "UnrarFindNext"});
  return library;
}

}  // namespace

TRar32::TRar32() { TRar32::LoadDLL(); }

void TRar32::LoadDLL() { Library().Load(); }

void TRar32::FreeDLL() { Library().Free(); }

HARC TRar32::OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) {
  return Library().OpenArchive(Handle, win::ExpandFileName(ArcFile), Mode);
}

std::int32_t TRar32::FindFirst(HARC hArc, void* Info, const std::string& WildName) {
  return Library().FindFirst(hArc, WildName, Info);
}

std::int32_t TRar32::FindNext(HARC hArc, void* Info) { return Library().FindNext(hArc, Info); }

std::int32_t TRar32::CloseArchive(HARC hArc) { return Library().CloseArchive(hArc); }

std::int32_t TRar32::Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  // Only x = 0 selects "-e"; a switch not given (-1) takes "-x" just as 1 does.
  SetCommandLine(BuildCmdLine(Options.x() == 0 ? "-e" : "-x", ArcFile, Options, DestDir, FileList));
  return Library().Command(Handle, CommandLine(), Output);
}

std::string TRar32::BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                 const TArchiverOptions& Options, const std::string& Dir,
                                 const vcl::TStrings* FileList) {
  TCmdOpt cmd;
  if (Options.c() < 1) cmd.Add("-u");
  if (Options.m() > 0) cmd.Add("-y");
  if (Options.p() > 0) cmd.Add("-s");
  AddCommandTail(cmd, Options, ArcFile, Dir, FileList);
  return Command + cmd.CmdLine();
}

bool IsRarArchive(const std::string& FileName) { return Library().Probe(FileName); }
