// TZip32: the driver of ZIP archives over up to three libraries at once:
// "UNZIP32.DLL" (unpacking: "UnZip" and the "UnZip..." walk entries),
// "ZIP32J.DLL" (packing: "Zip") and "LMZIP32.DLL" (both, spelling its
// unpacking entries "Unzip..."). Each entry comes from the first library of its
// own order that has it. The driver joins self-extracting archives itself.
#pragma once

#include "archives/Archiver.h"

class TZip32 : public TArchiver {
 public:
  // Loads whichever of the three libraries are present; raises
  // "ZIP 形式書庫を解凍するには UNZIP32.DLL が、作成するには ZIP32J.DLL が必要です。"
  // when none is.
  TZip32();

  void LoadDLL() override;
  void FreeDLL() override;
  HARC OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) override;
  std::int32_t FindFirst(HARC hArc, void* Info, const std::string& WildName) override;
  std::int32_t FindNext(HARC hArc, void* Info) override;
  std::int32_t CloseArchive(HARC hArc) override;
  // "-x" to "UnZip".
  std::int32_t Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                      const std::string& DestDir, const vcl::TStrings* FileList,
                      std::string& Output) override;
  // To "Zip": the ZIP32J.DLL form with no command word when that library is
  // loaded; otherwise "-ru" through LMZIP32.DLL, with the old archive moved
  // aside first so that it is written anew from the listed files (the old one
  // is deleted when the library succeeds, and put back otherwise).
  std::int32_t Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                    const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) override;
  // "-d" in the ZIP32J.DLL form, to "Zip".
  std::int32_t RemoveItems(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                           const std::string& DestDir, const vcl::TStrings* FileList,
                           std::string& Output) override;
  // Writes the stub ("sfx32gui.dat" when gw > 0, else "sfx16.dat") followed by
  // the archive into ArcFile with the extension ".EXE" (placed in DestDir when
  // given), then sends "-A <that path>" to ZIP32J.DLL's "Zip".
  std::int32_t MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                       const std::string& DestDir, std::string& Output) override;

 private:
  std::int32_t ExecCmd(win::HWND Handle, std::string& Output);
  std::int32_t ExecZipCmd(win::HWND Handle, std::string& Output);
};

// True when a ZIP library opens the file (its close entry is called only for
// a handle other than 0); never raises.
bool IsZipArchive(const std::string& FileName);
