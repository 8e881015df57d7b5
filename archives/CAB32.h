// TCab32: the driver of "CAB32.DLL" (entries "Cab", "CabOpenArchive",
// "CabCloseArchive", "CabFindFirst", "CabFindNext"). Commands "-x" (with the
// archive's full path), "-a" and "-f"; removing members is not provided.
#pragma once

#include "archives/Archiver.h"

class TCab32 : public TArchiver {
 public:
  // Loads CAB32.DLL; raises "CAB 形式書庫を扱うには CAB32.DLL が 必要です。"
  // when it cannot be loaded.
  TCab32();

  void LoadDLL() override;
  void FreeDLL() override;
  HARC OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) override;
  std::int32_t FindFirst(HARC hArc, void* Info, const std::string& WildName) override;
  std::int32_t FindNext(HARC hArc, void* Info) override;
  std::int32_t CloseArchive(HARC hArc) override;
  std::int32_t Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                      const std::string& DestDir, const vcl::TStrings* FileList,
                      std::string& Output) override;
  std::int32_t Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                    const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) override;
  std::int32_t MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                       const std::string& DestDir, std::string& Output) override;

 private:
  // `Command`, then "-o" (c = 1), "-i" (n = 1), "-r" (r > 0), "-j" (x = 0), then
  // the common tail.
  static std::string BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                  const TArchiverOptions& Options, const std::string& Dir,
                                  const vcl::TStrings* FileList);
};

// True when CAB32.DLL opens the file; never raises.
bool IsCabArchive(const std::string& FileName);
