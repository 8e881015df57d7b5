/*
 * Forwards archive calls to one library object shared by all TArj32 instances, while building the
 * unpack command line with code inherited from the LHA driver.
 */
#include "archives/ARJ32.h"

#include "archives/ArchiverLibrary.h"
#include "platform/win/Paths.h"

namespace {

// Built on the first call and kept until the program ends; FreeDLL therefore acts for every driver
// instance at once.
TArchiverLibrary<5>& Library() {
  static TArchiverLibrary<5> library(
      "UNARJ32J.DLL", "この機能の使用には UNARJ32J.DLL が 必要です。",
      {"Unarj", "UnarjOpenArchive", "UnarjCloseArchive", "UnarjFindFirst", "UnarjFindNext"});
  return library;
}

}  // namespace

// The TNoLoad base constructor leaves the loading to this class's own LoadDLL.
TArj32::TArj32() : TLha32(TNoLoad{}) { TArj32::LoadDLL(); }

void TArj32::LoadDLL() { Library().Load(); }

void TArj32::FreeDLL() { Library().Free(); }

HARC TArj32::OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) {
  // The library gets a full path, so the name does not depend on how it resolves relative ones.
  return Library().OpenArchive(Handle, win::ExpandFileName(ArcFile), Mode);
}

std::int32_t TArj32::FindFirst(HARC hArc, void* Info, const std::string& WildName) {
  return Library().FindFirst(hArc, WildName, Info);
}

std::int32_t TArj32::FindNext(HARC hArc, void* Info) { return Library().FindNext(hArc, Info); }

std::int32_t TArj32::CloseArchive(HARC hArc) { return Library().CloseArchive(hArc); }

// The LHA command line, sent with window handle 0.
std::int32_t TArj32::Unpack(win::HWND, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  // Stored in the driver first, so TArchiveFile can read it back through CommandLine() after the
  // call.
  SetCommandLine(BuildCmdLine("x", ArcFile, Options, DestDir, FileList));
  return Library().Command(0, CommandLine(), Output);
}

bool IsArjArchive(const std::string& FileName) { return Library().Probe(FileName); }
