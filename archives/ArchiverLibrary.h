// The module state of one driver module: the handle of its archiver library
// and one cached address per entry, process-wide. The library is loaded by its
// bare file name on first need and never a second time; each entry is looked
// up with GetDLLProc on its first use and kept until Free.
//
// The first five entry names are the command entry and the four walk entries
// (see TArchiverEntry); a library may have more after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "archives/Archiver.h"
#include "platform/win/Context.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"

// Calls a command entry with the command line and the output buffer: the
// characters of `Output` and its length, or a null buffer and size 0 when
// `Output` is empty.
inline std::int32_t CallCommandEntry(ARCHIVER_COMMAND_PROC entry, win::HWND Handle,
                                     const std::string& commandLine, std::string& Output) {
  char* buffer = Output.empty() ? nullptr : Output.data();
  return entry(Handle, commandLine.c_str(), buffer, static_cast<std::uint32_t>(Output.size()));
}

enum TArchiverEntry : std::size_t { aeCommand, aeOpenArchive, aeCloseArchive, aeFindFirst, aeFindNext };

template <std::size_t EntryCount>
class TArchiverLibrary {
 public:
  static_assert(EntryCount >= 5);

  // The library state lives for the process; the platform's reset for tests
  // frees it, as a fresh process would start without it.
  TArchiverLibrary(const char* fileName, const char* loadError, std::array<const char*, EntryCount> entries)
      : FFileName(fileName), FLoadError(loadError), FEntryNames(entries) {
    win::Context::Current().AddReset([this] { Free(); });
  }

  // The load step: loads the library when it is not loaded yet; raises the
  // driver's load error when it still is not.
  void Load() {
    if (FModule == nullptr) FModule = win::LoadLibrary(FFileName);
    if (FModule == nullptr) throw EArchiver(FLoadError);
  }

  // Forgets every cached entry, then unloads the library.
  void Free() {
    FEntries.fill(nullptr);
    if (FModule != nullptr) {
      win::FreeLibrary(FModule);
      FModule = nullptr;
    }
  }

  // The entry `index` of the name list, looked up once. A failed look-up
  // raises and leaves the cache empty, so the next call looks again.
  template <typename Proc>
  Proc Entry(std::size_t index) {
    if (FEntries[index] == nullptr) FEntries[index] = GetDLLProc(FModule, FEntryNames[index]);
    return reinterpret_cast<Proc>(FEntries[index]);
  }

  // The entry wrappers. Each runs the load step first, except FindNext, which
  // is reached only with the handle of an open archive.
  std::int32_t Command(win::HWND Handle, const std::string& commandLine, std::string& Output) {
    Load();
    return CallCommandEntry(Entry<ARCHIVER_COMMAND_PROC>(aeCommand), Handle, commandLine, Output);
  }
  HARC OpenArchive(win::HWND Handle, const std::string& fileName, std::uint32_t Mode) {
    Load();
    return Entry<ARCHIVER_OPEN_PROC>(aeOpenArchive)(Handle, fileName.c_str(), Mode);
  }
  std::int32_t CloseArchive(HARC hArc) {
    Load();
    return Entry<ARCHIVER_CLOSE_PROC>(aeCloseArchive)(hArc);
  }
  std::int32_t FindFirst(HARC hArc, const std::string& WildName, void* Info) {
    Load();
    return Entry<ARCHIVER_FIND_FIRST_PROC>(aeFindFirst)(hArc, WildName.c_str(),
                                                        static_cast<ARCHIVER_MEMBER_INFO*>(Info));
  }
  std::int32_t FindNext(HARC hArc, void* Info) {
    return Entry<ARCHIVER_FIND_NEXT_PROC>(aeFindNext)(hArc, static_cast<ARCHIVER_MEMBER_INFO*>(Info));
  }

  // The probe: true when the library opens the file (full path, window handle
  // 0, the probe mode). The close entry is called whatever the open returned.
  // Never raises: a missing library or entry gives false.
  bool Probe(const std::string& FileName) {
    try {
      Load();
      const HARC h = OpenArchive(0, win::ExpandFileName(FileName), ARCHIVER_PROBE_MODE);
      CloseArchive(h);
      return h != 0;
    } catch (...) {
      return false;
    }
  }

 private:
  const char* FFileName;
  const char* FLoadError;
  std::array<const char*, EntryCount> FEntryNames;
  win::HMODULE FModule = nullptr;
  std::array<void*, EntryCount> FEntries{};
};
