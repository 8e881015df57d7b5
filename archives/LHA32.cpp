/*
 * Drives UNLHA32.DLL through one library object shared by the whole process. Each command method
 * differs only in its command word and in which arguments it passes to BuildCmdLine; it stores the
 * resulting text, and ExecCmd sends what was stored. The order matters, since ExecCmd takes no
 * text of its own and would otherwise repeat the previous command.
 */
#include "archives/LHA32.h"

#include "archives/ArchiverLibrary.h"
#include "archives/CmdOpt.h"
#include "platform/win/Paths.h"

namespace {

TArchiverLibrary<5>& Library() {
  static TArchiverLibrary<5> library(
      "UNLHA32.DLL", "Lha 形式書庫を扱うには UNLHA32.DLL が 必要です。",
      {"Unlha", "UnlhaOpenArchive", "UnlhaCloseArchive", "UnlhaFindFirst", "UnlhaFindNext"});
  return library;
}

}  // namespace

// Virtual calls in a constructor do not reach a derived class, so a driver with another library
// has to use the TNoLoad constructor and load its own.
TLha32::TLha32() { TLha32::LoadDLL(); }

void TLha32::LoadDLL() { Library().Load(); }

// Affects every object that uses this library; the cached entry addresses are dropped with it and
// looked up again on next use.
void TLha32::FreeDLL() { Library().Free(); }

HARC TLha32::OpenArchive(win::HWND Handle, const std::string& ArcFile, std::uint32_t Mode) {
  return Library().OpenArchive(Handle, win::ExpandFileName(ArcFile), Mode);
}

std::int32_t TLha32::FindFirst(HARC hArc, void* Info, const std::string& WildName) {
  return Library().FindFirst(hArc, WildName, Info);
}

std::int32_t TLha32::FindNext(HARC hArc, void* Info) { return Library().FindNext(hArc, Info); }

std::int32_t TLha32::CloseArchive(HARC hArc) { return Library().CloseArchive(hArc); }

std::int32_t TLha32::Unpack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                            const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  // The archive name goes in as given; in this driver only OpenArchive and the probe expand it to
  // a full path.
  SetCommandLine(BuildCmdLine("x", ArcFile, Options, DestDir, FileList));
  return ExecCmd(Handle, Output);
}

std::int32_t TLha32::Pack(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                          const std::string& DestDir, const vcl::TStrings* FileList, std::string& Output) {
  SetCommandLine(BuildCmdLine("u", ArcFile, Options, DestDir, FileList));
  return ExecCmd(Handle, Output);
}

std::int32_t TLha32::RemoveItems(win::HWND Handle, const std::string& ArcFile,
                                 const TArchiverOptions& Options, const std::string&,
                                 const vcl::TStrings* FileList, std::string& Output) {
  // The caller's directory is ignored. The empty string in its place makes the tail skip the
  // directory word.
  SetCommandLine(BuildCmdLine("d", ArcFile, Options, "", FileList));
  return ExecCmd(Handle, Output);
}

std::int32_t TLha32::MakeSfx(win::HWND Handle, const std::string& ArcFile, const TArchiverOptions& Options,
                             const std::string& DestDir, std::string& Output) {
  SetCommandLine(BuildCmdLine("s", ArcFile, Options, DestDir, nullptr));
  return ExecCmd(Handle, Output);
}

std::int32_t TLha32::ExecCmd(win::HWND Handle, std::string& Output) {
  return Library().Command(Handle, CommandLine(), Output);
}

// Uses nothing but its arguments, so a derived driver can build the same text for a different
// library. With a = 1 and the other switches unset, command "x" gives "x -+ -a1", followed by the
// tail.
std::string TLha32::BuildCmdLine(const std::string& Command, const std::string& ArcFile,
                                 const TArchiverOptions& Options, const std::string& Dir,
                                 const vcl::TStrings* FileList) {
  TCmdOpt cmd;
  cmd.Add("-+");
  // clang-format off
#define INT(Name) cmd.AddInt(#Name, Options.Name());
  // The macro uses each name both as the switch text and as the getter, so jc = 0 adds -jc0 and -1
  // adds nothing.
  INT(a) INT(c) INT(e) INT(f) INT(h) INT(i) INT(l) INT(m) INT(n) INT(o) INT(p) INT(r) INT(s) INT(t) INT(u)
  cmd.AddDir("w", Options.w());
  INT(x) INT(y) INT(z) INT(jc) INT(jd) INT(je) INT(jf) INT(jh) INT(ji) INT(jm) INT(jn)
  cmd.AddStr("jo", Options.jo());
  // Only UnsetStr drops a string switch; an empty value still adds the bare name in quotes, unlike
  // the folder switch w, which is dropped when empty too.
  cmd.AddStr("job", Options.job());
  // The jx list after these gives one word per item: items A and B become "-jxA" "-jxB", and an
  // empty list adds nothing.
  INT(jp) INT(jr) INT(jss) INT(jw)
  cmd.AddList("jx", *Options.jx());
  INT(jyc) INT(jyd) INT(jyk) INT(jyn) INT(jyo)
  cmd.AddStr("jz", Options.jz());
  INT(ga) INT(gd) INT(ge) INT(gf) INT(gj) INT(gm) INT(gn) INT(go) INT(gp)
  cmd.AddStr("gr", Options.gr());
  INT(gs) INT(gu) INT(gw)
#undef INT
  AddCommandTail(cmd, Options, ArcFile, Dir, FileList);
  // clang-format on
  return Command + cmd.CmdLine();
}

bool IsLhaArchive(const std::string& FileName) { return Library().Probe(FileName); }
