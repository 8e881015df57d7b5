// TArchiver, the abstract driver of one archiver library, and GetDLLProc, the
// entry look-up that every driver uses.
//
// A driver turns a request and an option set into one command line for its
// library's command entry. Its library handle and entry addresses are module
// state, shared by every object of its classes for the whole process; a driver
// object holds only the command line of its last command.
#pragma once

#include <cstdint>
#include <string>

#include "archives/ArchiverOptions.h"
#include "archives/ArchiverTypes.h"
#include "archives/CmdOpt.h"
#include "platform/archivers/ArchiverApi.h"
#include "platform/vcl/Persistent.h"
#include "platform/vcl/Strings.h"
#include "platform/win/Module.h"
#include "platform/win/WinTypes.h"

class TArchiver : public vcl::TObject {
 public:
  ~TArchiver() override = default;

  // The complete text of the last command: command word, then switches.
  const std::string& CommandLine() const { return FCommandLine; }

  // Makes sure the library is loaded / forgets the entries and unloads it.
  virtual void LoadDLL();
  virtual void FreeDLL();

  // The archive walk: OpenArchive, FindFirst, FindNext until it reports the
  // end, CloseArchive. `Info` is the caller's member record, passed through.
  virtual HARC OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode);
  virtual std::int32_t FindFirst(HARC hArc, void* Info, const std::string& WildName);
  virtual std::int32_t FindNext(HARC hArc, void* Info);
  virtual std::int32_t CloseArchive(HARC hArc);

  // The commands. `Output` is the library's output buffer: its length is the
  // buffer's size, and an empty string gives the library no buffer at all.
  // The library's result comes back unchanged.
  virtual std::int32_t Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                              const std::string& DestDir, const vcl::TStrings* FileList,
                              std::string& Output) = 0;
  virtual std::int32_t Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output);
  virtual std::int32_t RemoveItems(win::HWND Handle, const std::string& ArcFile,
                                   const TArchiverOptions& Options, const std::string& DestDir,
                                   const vcl::TStrings* FileList, std::string& Output);
  virtual std::int32_t MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                               const std::string& DestDir, std::string& Output);

 protected:
  // Concrete drivers load their library at the end of their own constructor,
  // so that a driver object exists only while its library is loaded.
  TArchiver() = default;

  void SetCommandLine(std::string commandLine) { FCommandLine = std::move(commandLine); }

 private:
  std::string FCommandLine;
};

// The address of the entry `Name` in the loaded library `Module`. A missing
// entry raises EArchiver "<library path> に <Name> のエントリが見つかりません。".
void* GetDLLProc(win::HMODULE Module, const std::string& Name);

// Writes a self-extracting archive: the stub's bytes, then the archive's, into
// Target (created or replaced). The archive is opened first, then the target
// created, then the stub opened; all three are closed also when a copy fails.
// Raises "自己解凍書庫の作成先が元の書庫と同じファイルです。" before the
// target is touched when the target is the archive or the stub itself (the
// same device and file number, through any name or link), and the platform's
// file errors otherwise.
void WriteSfxFile(const std::string& Stub, const std::string& ArcFile, const std::string& Target);

// The tail that every driver's command ends with: UserOptions (also when
// empty), the quoted archive name ("" when not given), the quoted directory
// (skipped when empty or not given),
// the quoted members when a list is given, and UserFileList (also when empty).
void AddCommandTail(TCmdOpt& cmd, const TArchiverOptions& Options, const std::string& ArcFile,
                    const std::string& Dir, const vcl::TStrings* FileList);
