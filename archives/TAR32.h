// The TAR drivers over "tar32.dll" (entries "Tar", "TarOpenArchive",
// "TarCloseArchive", "TarFindFirst", "TarFindNext", "TarGetArchiveType"):
// TTar32 for plain tar archives, TTgz32 for the gzip and compress forms and
// TBZ232 for the bzip2 form. The two derived classes add nothing; TTar32's own
// code asks which class it runs on. Commands "x" and "c"; after each command
// the caller's window (when there is one) is brought to the foreground.
#pragma once

#include "archives/Archiver.h"

class TTar32 : public TArchiver {
 public:
  // Loads tar32.dll; raises "tar/tgz/taz/bz2 形式書庫を扱うには tar32.dll が 必要です。"
  // when it cannot be loaded.
  TTar32();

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
  // Writes the stub "kmtarsef.exe" followed by the archive into ArcFile with
  // its last extension replaced by ".EXE" (placed in DestDir when given),
  // without the library; returns 0. Refused for bzip2 archives.
  std::int32_t MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                       const std::string& DestDir, std::string& Output) override;

 private:
  std::string BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                           const TArchiverOptions& Options, const std::string& Dir,
                           const vcl::TStrings* FileList) const;
  std::int32_t ExecCmd(win::HWND Handle, std::string& Output);
};

class TTgz32 : public TTar32 {};

class TBZ232 : public TTar32 {};

// The tar-family type of a file as tar32.dll reports it: atTar, atTgz, atBZ2,
// or atNone (also when the library is missing); never raises.
TArchiverType TarArchiveType(const std::string& FileName);
