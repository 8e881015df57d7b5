// TRar32: the driver of "UNRAR32.DLL" (entries "Unrar", "UnrarOpenArchive",
// "UnrarCloseArchive", "UnrarFindFirst", "UnrarFindNext"). It unpacks only:
// "-e" (no folders) when option x is 0, "-x" otherwise.
#pragma once

#include "archives/Archiver.h"

class TRar32 : public TArchiver {
 public:
  // Loads UNRAR32.DLL; raises "この機能の使用には UNRAR32.DLL が 必要です。"
  // when it cannot be loaded.
  TRar32();

  void LoadDLL() override;
  void FreeDLL() override;
  HARC OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) override;
  std::int32_t FindFirst(HARC hArc, void* Info, const std::string& WildName) override;
  std::int32_t FindNext(HARC hArc, void* Info) override;
  std::int32_t CloseArchive(HARC hArc) override;
  std::int32_t Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                      const std::string& DestDir, const vcl::TStrings* FileList,
                      std::string& Output) override;

 private:
  // `Command`, then "-u" (c below 1, not given included), "-y" (m > 0), "-s"
  // (p > 0), then the common tail.
  static std::string BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                  const TArchiverOptions& Options, const std::string& Dir,
                                  const vcl::TStrings* FileList);
};

// True when UNRAR32.DLL opens the file; never raises.
bool IsRarArchive(const std::string& FileName);
