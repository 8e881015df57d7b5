#include "archives/Archiver.h"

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
