// TArj32: the driver of "UNARJ32J.DLL" (entries "Unarj", "UnarjOpenArchive",
// "UnarjCloseArchive", "UnarjFindFirst", "UnarjFindNext"). It unpacks with the
// LHA command line, sent with window handle 0. Pack, RemoveItems and MakeSfx
// are the LHA driver's own: they go to UNLHA32.DLL, never to UNARJ32J.DLL.
#pragma once

#include "archives/LHA32.h"

class TArj32 : public TLha32 {
 public:
  // Loads UNARJ32J.DLL (and not UNLHA32.DLL); raises
  // "この機能の使用には UNARJ32J.DLL が 必要です。" when it cannot be loaded.
  TArj32();

  void LoadDLL() override;
  void FreeDLL() override;
  HARC OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) override;
  std::int32_t FindFirst(HARC hArc, void* Info, const std::string& WildName) override;
  std::int32_t FindNext(HARC hArc, void* Info) override;
  std::int32_t CloseArchive(HARC hArc) override;
  std::int32_t Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                      const std::string& DestDir, const vcl::TStrings* FileList,
                      std::string& Output) override;
};

// True when UNARJ32J.DLL opens the file; never raises.
bool IsArjArchive(const std::string& FileName);
