/*
 * Packs, unpacks, lists and joins ZIP archives over up to three libraries that are loaded side by
 * side. The handles and the entry addresses found in them are shared by all TZip32 objects and by
 * IsZipArchive. Commands are built as text, stored in the driver and sent to either the packing or
 * the unpacking entry, each with its own order of preference among the libraries. An entry is
 * looked up on first use and then stays with the library that served it until FreeDLL clears
 * everything.
 */
#include "archives/ZIP32.h"

#include <array>

#include "archives/ArchiverLibrary.h"
#include "archives/CmdOpt.h"
#include "archives/FILTERS.h"
#include "platform/vcl/FileStream.h"
#include "platform/win/Files.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "platform/win/SideFile.h"

namespace {

// Raised when none of the libraries loads. The next two messages cover the case where some library
// is present but none that can do the requested job.
const char* const kLoadError =
    "ZIP 形式書庫を解凍するには UNZIP32.DLL が、作成するには ZIP32J.DLL が必要です。";
const char* const kNoPacker = "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。";
const char* const kNoUnpacker = "ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。";

// The module state: three library handles and six cached entries, each entry
// remembering the library that served it first.
enum TZipEntry : std::size_t { zeZip, zeUnZip, zeOpenArchive, zeCloseArchive, zeFindFirst, zeFindNext };
// Indexed by TZipEntry, so the names must stay in the order of the enumerators.
constexpr std::array<const char*, 6> kEntryNames = {
    "Zip", "UnZip", "UnZipOpenArchive", "UnZipCloseArchive", "UnZipFindFirst", "UnZipFindNext"};

// The addresses in Entries point into the loaded modules and are valid only while those stay
// loaded; handles and entries must therefore be reset together.
struct TZipState {
  win::HMODULE UnZip32 = nullptr;
  win::HMODULE Zip32J = nullptr;
  win::HMODULE LmZip32 = nullptr;
  std::array<void*, 6> Entries{};
};

TZipState& State() {
  static TZipState state;
  return state;
}

// Loads each library that is still missing; raises only when none is loaded.
void LoadStep() {
  TZipState& s = State();
  // A library that failed to load is tried again on each call, while one already loaded is left
  // alone. A library that turns up later can thus serve entries not yet cached.
  if (s.UnZip32 == nullptr) s.UnZip32 = win::LoadLibrary("UNZIP32.DLL");
  if (s.Zip32J == nullptr) s.Zip32J = win::LoadLibrary("ZIP32J.DLL");
  if (s.LmZip32 == nullptr) s.LmZip32 = win::LoadLibrary("LMZIP32.DLL");
  if (s.UnZip32 == nullptr && s.Zip32J == nullptr && s.LmZip32 == nullptr) throw EArchiver(kLoadError);
}

// One entry from one library, or null. LMZIP32.DLL spells the third letter of
// "UnZip..." in lower case.
void* GetZipProc(win::HMODULE Module, const std::string& Name) {
  // Lets callers pass the handle of a library that is not loaded, or nullptr as a filler, and
  // simply move on to the next one.
  if (Module == nullptr) return nullptr;
  std::string name = Name;
  // "UnZipFindFirst" becomes "UnzipFindFirst", while "Zip" is untouched because its third letter
  // is "p". The change is made on a copy, so the other libraries are still asked for the usual
  // spelling.
  if (Module == State().LmZip32 && name.size() >= 3 && name[2] == 'Z') name[2] = 'z';
  try {
    // A missing entry raises EArchiver; turning that into null lets FindZipProc try the next
    // library. Exceptions of other types pass through.
    return GetDLLProc(Module, name);
  } catch (const EArchiver&) {
    return nullptr;
  }
}

// The entry from the first of the libraries that has it.
void* FindZipProc(const std::string& Name, win::HMODULE L1, win::HMODULE L2, win::HMODULE L3) {
  // The argument order is the order of preference, and the search stops at the first hit.
  for (win::HMODULE module : {L1, L2, L3}) {
    if (void* proc = GetZipProc(module, Name)) return proc;
  }
  throw EArchiver(Name + " のエントリが見つかりません。");
}

// The cached entry `index`; found in the walk order (LMZIP32.DLL, ZIP32J.DLL,
// UNZIP32.DLL) on first use.
template <typename Proc>
Proc WalkEntry(TZipEntry index) {
  TZipState& s = State();
  if (s.Entries[index] == nullptr)
    s.Entries[index] = FindZipProc(kEntryNames[index], s.LmZip32, s.Zip32J, s.UnZip32);
  // The cast is unchecked: Proc must be the function type that belongs to `index`, or the call
  // goes out with the wrong arguments.
  return reinterpret_cast<Proc>(s.Entries[index]);
}

std::int32_t Zip(win::HWND Handle, const std::string& commandLine, std::string& Output) {
  LoadStep();
  TZipState& s = State();
  if (s.Entries[zeZip] == nullptr) {
    // LoadStep is satisfied by UNZIP32.DLL alone, which is not used for packing. This test then
    // reports the missing packer instead of a missing entry.
    if (s.Zip32J == nullptr && s.LmZip32 == nullptr) throw EArchiver(kNoPacker);
    s.Entries[zeZip] = FindZipProc("Zip", s.Zip32J, s.LmZip32, nullptr);
  }
  return CallCommandEntry(reinterpret_cast<ARCHIVER_COMMAND_PROC>(s.Entries[zeZip]), Handle, commandLine,
                          Output);
}

std::int32_t UnZip(win::HWND Handle, const std::string& commandLine, std::string& Output) {
  LoadStep();
  TZipState& s = State();
  // The counterpart of Zip(): UNZIP32.DLL comes first here, and ZIP32J.DLL is never asked. With
  // only ZIP32J.DLL loaded, LoadStep passes and the message below is raised.
  if (s.Entries[zeUnZip] == nullptr) {
    if (s.UnZip32 == nullptr && s.LmZip32 == nullptr) throw EArchiver(kNoUnpacker);
    s.Entries[zeUnZip] = FindZipProc("UnZip", s.UnZip32, s.LmZip32, nullptr);
  }
  return CallCommandEntry(reinterpret_cast<ARCHIVER_COMMAND_PROC>(s.Entries[zeUnZip]), Handle, commandLine,
                          Output);
}

HARC UnZipOpenArchive(win::HWND Handle, const std::string& fileName, std::uint32_t Mode) {
  LoadStep();
  return WalkEntry<ARCHIVER_OPEN_PROC>(zeOpenArchive)(Handle, fileName.c_str(), Mode);
}

std::int32_t UnZipCloseArchive(HARC hArc) {
  LoadStep();
  return WalkEntry<ARCHIVER_CLOSE_PROC>(zeCloseArchive)(hArc);
}

std::int32_t UnZipFindFirst(HARC hArc, const std::string& WildName, void* Info) {
  LoadStep();
  return WalkEntry<ARCHIVER_FIND_FIRST_PROC>(zeFindFirst)(hArc, WildName.c_str(),
                                                          static_cast<ARCHIVER_MEMBER_INFO*>(Info));
}

// Reached only with the handle of an open archive: no load step.
std::int32_t UnZipFindNext(HARC hArc, void* Info) {
  return WalkEntry<ARCHIVER_FIND_NEXT_PROC>(zeFindNext)(hArc, static_cast<ARCHIVER_MEMBER_INFO*>(Info));
}

// Unpacking: "-o" (c = 1), "--i" (n = 1), "-j" (x = 0), then the common tail.
std::string BuildCmdLine(const std::string& ArcFile, const TArchiverOptions& Options, const std::string& Dir,
                         const vcl::TStrings* FileList) {
  TCmdOpt cmd;
  // These tests are for exact values: c = 2 or c not given (-1) adds nothing, unlike the threshold
  // tests of the ZIP32J.DLL form.
  if (Options.c() == 1) cmd.Add("-o");
  if (Options.n() == 1) cmd.Add("--i");
  if (Options.x() == 0) cmd.Add("-j");
  AddCommandTail(cmd, Options, ArcFile, Dir, FileList);
  return cmd.CmdLine();
}

// Packing through LMZIP32.DLL: "-o" (c = 1), "-j" (x = 0), then the tail.
std::string BuildLmZipCmdLine(const std::string& ArcFile, const TArchiverOptions& Options,
                              const std::string& Dir, const vcl::TStrings* FileList) {
  TCmdOpt cmd;
  if (Options.c() == 1) cmd.Add("-o");
  if (Options.x() == 0) cmd.Add("-j");
  AddCommandTail(cmd, Options, ArcFile, Dir, FileList);
  return cmd.CmdLine();
}

// Packing and deleting in the ZIP32J.DLL form; the options compare as signed
// numbers, so a switch not given (-1) is below every threshold.
std::string BuildZipCmdLine(const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& Dir, const vcl::TStrings* FileList) {
  TCmdOpt cmd;
  // The ranges overlap at 1: a = 0 or not given yields "-D", a = 1 yields "-S -D", and a = 2
  // yields "-S" alone.
  if (Options.a() > 0) cmd.Add("-S");
  if (Options.a() < 2) cmd.Add("-D");
  if (Options.l() > 0) cmd.Add("-v");
  if (Options.n() > 0) cmd.Add("-q");
  if (Options.r() > 0) cmd.Add("-r");
  if (Options.n() > 0) cmd.Add("-o");
  if (Options.u() > 0) cmd.Add("-u");
  if (Options.x() == 0) cmd.Add("-j");
  if (Options.jc() > 0) cmd.Add("-FF");
  if (Options.ji() > 0) cmd.Add("-k");
  // With an empty name the switch is the bare number, so jm = 9 gives "-9".
  cmd.AddInt("", Options.jm());
  if (Options.gd() > 0) cmd.Add("-J");
  AddCommandTail(cmd, Options, ArcFile, Dir, FileList);
  return cmd.CmdLine();
}

}  // namespace

TZip32::TZip32() { TZip32::LoadDLL(); }

void TZip32::LoadDLL() { LoadStep(); }

void TZip32::FreeDLL() {
  TZipState& s = State();
  // Walks over the addresses of the handles so that each one can be reset in the shared state. The
  // null test makes a second FreeDLL harmless.
  for (win::HMODULE* module : {&s.UnZip32, &s.LmZip32, &s.Zip32J}) {
    if (*module != nullptr) {
      win::FreeLibrary(*module);
      *module = nullptr;
    }
  }
  // Cached addresses would otherwise point into unloaded modules. Once they are null, the next
  // command or archive opening loads the libraries again and repeats the lookup.
  s.Entries.fill(nullptr);
}

HARC TZip32::OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) {
  return UnZipOpenArchive(Handle, win::ExpandFileName(ArcFile), Mode);
}

std::int32_t TZip32::FindFirst(HARC hArc, void* Info, const std::string& WildName) {
  return UnZipFindFirst(hArc, WildName, Info);
}

std::int32_t TZip32::FindNext(HARC hArc, void* Info) { return UnZipFindNext(hArc, Info); }

std::int32_t TZip32::CloseArchive(HARC hArc) { return UnZipCloseArchive(hArc); }

std::int32_t TZip32::Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  SetCommandLine("-x" + BuildCmdLine(ArcFile, Options, DestDir, FileList));
  return ExecCmd(Handle, Output);
}

std::int32_t TZip32::Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                          const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  // Reads the handles without loading anything, so it relies on the constructor or LoadDLL having
  // run. After FreeDLL it ends in the kNoPacker error.
  const TZipState& s = State();
  // The command line must suit the library that receives it, so this choice uses the same
  // preference as Zip(): ZIP32J.DLL first, then LMZIP32.DLL.
  if (s.Zip32J != nullptr) {
    SetCommandLine(BuildZipCmdLine(ArcFile, Options, DestDir, FileList));
  } else if (s.LmZip32 != nullptr) {
    // The folder is passed as an empty string, so DestDir plays no part in this form.
    SetCommandLine("-ru" + BuildLmZipCmdLine(ArcFile, Options, "", FileList));
    // Written anew from the listed files: the old archive leaves its name,
    // but is kept beside it until the library has succeeded, and put back
    // when it fails (result not 0) or cannot be called.
    const std::string aside = win::MoveAside(ArcFile);
    std::int32_t result;
    try {
      // Both kinds of failure need the old archive back: an exception is handled in the catch
      // block and then passed on, a nonzero result in the test after it.
      result = ExecZipCmd(Handle, Output);
    } catch (...) {
      win::PutBack(aside, ArcFile);
      throw;
    }
    if (result != 0) {
      win::PutBack(aside, ArcFile);
    } else if (!aside.empty()) {
      // Reached only on success and when there was something to set aside. Deleting any earlier
      // would lose the only copy if the library failed.
      win::DeleteFile(aside);
    }
    return result;
  } else {
    throw EArchiver(kNoPacker);
  }
  return ExecZipCmd(Handle, Output);
}

std::int32_t TZip32::RemoveItems(win::HWND Handle, const std::string& ArcFile,
                                 const TArchiverOptions& Options, const std::string&,
                                 const vcl::TStrings* FileList, std::string& Output) {
  SetCommandLine("-d" + BuildZipCmdLine(ArcFile, Options, "", FileList));
  return ExecZipCmd(Handle, Output);
}

std::int32_t TZip32::MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                             const std::string& DestDir, std::string& Output) {
  // Tested before any file is written, so a missing library leaves no half-made executable behind.
  if (State().Zip32J == nullptr)
    throw EArchiver("ZIP 形式書庫からの自己解凍書庫作成には ZIP32J.DLL が必要です。");
  // Only a gw above 0 selects the Win32 stub; 0 and not given (-1) both take the DOS one. The
  // choice decides the stub file as well as the error text.
  const bool win32 = Options.gw() > 0;
  const std::string stub = win::SearchPath(win32 ? "sfx32gui.dat" : "sfx16.dat");
  if (stub.empty()) {
    throw EArchiver(win32 ? "zip 書庫からのWin32自己解凍書庫の作成には sfx32gui.dat が必要です。"
                          : "zip 書庫からのDOS自己解凍書庫の作成には sfx16.dat が必要です。");
  }
  std::string target = win::ChangeFileExt(ArcFile, ".EXE");
  if (!DestDir.empty()) target = JoinPath(DestDir, win::ExtractFileName(target));
  // The joined file has to exist first, because the command sent next names it as its target. The
  // result returned is that of the command, not of the joining.
  WriteSfxFile(stub, ArcFile, target);
  SetCommandLine("-A " + target);
  return ExecZipCmd(Handle, Output);
}

std::int32_t TZip32::ExecCmd(win::HWND Handle, std::string& Output) {
  return UnZip(Handle, CommandLine(), Output);
}

std::int32_t TZip32::ExecZipCmd(win::HWND Handle, std::string& Output) {
  return Zip(Handle, CommandLine(), Output);
}

bool IsZipArchive(const std::string& FileName) {
  try {
    LoadStep();
    const HARC h = UnZipOpenArchive(0, win::ExpandFileName(FileName), ARCHIVER_PROBE_MODE);
    // The handle is closed at once, since only its value matters. The result of the close is
    // ignored and does not change the answer.
    if (h != 0) UnZipCloseArchive(h);
    return h != 0;
  } catch (...) {
    // A failed load lands here too, so without any ZIP library every file is reported as not a ZIP
    // archive.
    return false;
  }
}
