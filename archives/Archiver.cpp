#include "archives/Archiver.h"

#include "platform/vcl/FileStream.h"
#include "platform/win/FileIdentity.h"

void TArchiver::LoadDLL() { throw EArchiver("Abstract method 'TArchiver.LoadDLL' was called"); }

void TArchiver::FreeDLL() { throw EArchiver("Abstract method 'TArchiver.FreeDLL' was called"); }

HARC TArchiver::OpenArchive(win::HWND, const std::string&, std::uint32_t) { return 0; }

std::int32_t TArchiver::FindFirst(HARC, void*, const std::string&) { return -1; }

std::int32_t TArchiver::FindNext(HARC, void*) { return -1; }

std::int32_t TArchiver::CloseArchive(HARC) { return 0; }

std::int32_t TArchiver::Pack(win::HWND, const std::string&, const TArchiverOptions&, const std::string&,
                             const vcl::TStrings*, std::string&) {
  throw EArchiver("この形式では書庫ファイルの作成をサポートしておりません。");
}

std::int32_t TArchiver::RemoveItems(win::HWND, const std::string&, const TArchiverOptions&,
                                    const std::string&, const vcl::TStrings*, std::string&) {
  throw EArchiver("この形式の書庫ではファイルの削除をサポートしておりません。");
}

std::int32_t TArchiver::MakeSfx(win::HWND, const std::string&, const TArchiverOptions&, const std::string&,
                                std::string&) {
  throw EArchiver("この形式では自己解凍書庫の作成をサポートしておりません。");
}

void* GetDLLProc(win::HMODULE Module, const std::string& Name) {
  void* proc = win::GetProcAddress(Module, Name);
  if (proc == nullptr) {
    throw EArchiver(win::GetModuleFileName(Module) + " に " + Name + " のエントリが見つかりません。");
  }
  return proc;
}

void WriteSfxFile(const std::string& Stub, const std::string& ArcFile, const std::string& Target) {
  vcl::TFileStream archive(ArcFile, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  // Creating the target cuts it to nothing: when it is the archive (one named
  // .EXE already) or the stub, that would lose the very bytes to be copied.
  const win::FileIdentity target = win::IdentifyFile(Target, true);
  if (target.known &&
      (target == win::IdentifyFile(ArcFile, true) || target == win::IdentifyFile(Stub, true))) {
    throw EArchiver("自己解凍書庫の作成先が元の書庫と同じファイルです。");
  }
  vcl::TFileStream output(Target, vcl::fmCreate);
  vcl::TFileStream stubFile(Stub, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  output.CopyFrom(stubFile, 0);
  output.CopyFrom(archive, 0);
}

void AddCommandTail(TCmdOpt& cmd, const TArchiverOptions& Options, const std::string& ArcFile,
                    const std::string& Dir, const vcl::TStrings* FileList) {
  cmd.Add(Options.UserOptions());
  // The archive is the first file word: an archive not given still holds its
  // place as an empty word, so the folder after it is never taken for it.
  cmd.AddFile("", ArcFile == UnsetStr ? std::string() : ArcFile);
  cmd.AddDir("", Dir);
  if (FileList != nullptr) cmd.AddList("", *FileList);
  cmd.Add(Options.UserFileList());
}
