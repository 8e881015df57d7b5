// TLha32: the driver of "UNLHA32.DLL" (entries "Unlha", "UnlhaOpenArchive",
// "UnlhaCloseArchive", "UnlhaFindFirst", "UnlhaFindNext"). It provides all ten
// operations; its command line builder, which reads every switch of the
// option set, also serves the ARJ driver.
#pragma once

#include <string>

#include "archives/Archiver.h"

class TLha32 : public TArchiver {
 public:
  // Loads UNLHA32.DLL; raises "Lha 形式書庫を扱うには UNLHA32.DLL が 必要です。"
  // when it cannot be loaded.
  TLha32();

  void LoadDLL() override;
  void FreeDLL() override;
  HARC OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) override;
  std::int32_t FindFirst(HARC hArc, void* Info, const std::string& WildName) override;
  std::int32_t FindNext(HARC hArc, void* Info) override;
  std::int32_t CloseArchive(HARC hArc) override;
  // Commands "x", "u", "d" (no directory) and "s" (no list).
  std::int32_t Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                      const std::string& DestDir, const vcl::TStrings* FileList,
                      std::string& Output) override;
  std::int32_t Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                    const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) override;
  std::int32_t RemoveItems(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                           const std::string& DestDir, const vcl::TStrings* FileList,
                           std::string& Output) override;
  std::int32_t MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                       const std::string& DestDir, std::string& Output) override;

 protected:
  // For a derived driver that loads a library of its own instead.
  struct TNoLoad {};
  explicit TLha32(TNoLoad) {}

  // `Command` followed by " -+", every switch of the option set in the LHA
  // order, UserOptions, the quoted archive name, the quoted directory, the
  // quoted members (when a list is given) and UserFileList.
  static std::string BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                  const TArchiverOptions& Options, const std::string& Dir,
                                  const vcl::TStrings* FileList);

 private:
  // Sends CommandLine to "Unlha".
  std::int32_t ExecCmd(win::HWND Handle, std::string& Output);
};

// True when UNLHA32.DLL opens the file; never raises.
bool IsLhaArchive(const std::string& FileName);
