/*
 * Turns a file name into a driver for its archive format and runs unpack requests through that
 * driver. Setting the name picks the type, and setting the type replaces the driver, so both
 * happen before Unpack can work. Unpack then sends the member list either directly or by way of a
 * response file, and keeps the library's output and command line for the caller. ResFileList is
 * shared by all components in the process, so each response file written replaces the entry of the
 * one before.
 */
#include "archives/ArchiveFile.h"

#include "archives/ARJ32.h"
#include "archives/CAB32.h"
#include "archives/CmdOpt.h"
#include "archives/LHA32.h"
#include "archives/RAR32.h"
#include "archives/TAR32.h"
#include "archives/ZIP32.h"
#include "platform/vcl/FileStream.h"
#include "platform/win/Paths.h"

vcl::TStringList* ResFileList = nullptr;

namespace {

// Only A to Z change; bytes of non-ASCII characters stay as they are, whatever the locale.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A new driver for the types atLha to atRar; creating it loads its library.
std::unique_ptr<TArchiver> CreateArchiver(TArchiverType type) {
  switch (type) {
    case atLha: return std::make_unique<TLha32>();
    case atZip: return std::make_unique<TZip32>();
    case atCab: return std::make_unique<TCab32>();
    case atArj: return std::make_unique<TArj32>();
    case atTar: return std::make_unique<TTar32>();
    case atTgz: return std::make_unique<TTgz32>();
    case atBZ2: return std::make_unique<TBZ232>();
    case atRar: return std::make_unique<TRar32>();
    default: return nullptr;
  }
}

}  // namespace

TArchiverType GetArchiverType(const std::string& FileName, bool ByExtension) {
  if (ByExtension) {
    const std::string ext = LowerAscii(win::ExtractFileExt(FileName));
    if (ext == ".lzh") return atLha;
    if (ext == ".zip") return atZip;
    if (ext == ".cab") return atCab;
    if (ext == ".arj") return atArj;
    if (ext == ".rar") return atRar;
    if (ext == ".tar") return atTar;
    if (ext == ".bz2") return atBZ2;
    if (ext == ".z" || ext == ".gz" || ext == ".tgz" || ext == ".taz") return atTgz;
    // An .exe may be a self-extracting archive of several formats, so its content decides.
    if (ext == ".exe") return GetArchiverType(FileName, false);
    return atNone;
  }
  TArchiverType result = TarArchiveType(FileName);
  // There is no else between these tests, so the order is the priority: a file that both the ZIP
  // and the LHA probe accept ends as atLha.
  if (IsRarArchive(FileName)) result = atRar;
  if (IsArjArchive(FileName)) result = atArj;
  if (IsCabArchive(FileName)) result = atCab;
  if (IsZipArchive(FileName)) result = atZip;
  if (IsLhaArchive(FileName)) result = atLha;
  return result;
}

TArchiveFile::TArchiveFile(vcl::TComponent* Owner)
    : vcl::TComponent(Owner), FOptions(std::make_unique<TArchiverOptions>()), FFileName(UnsetStr) {}

TArchiveFile::~TArchiveFile() = default;

void TArchiveFile::SetFileName(const std::string& value) {
  // The type goes first: if the driver's library fails to load, the exception leaves the old name
  // in place.
  SetArchiverType(GetArchiverType(value, true));
  FFileName = value;
}

void TArchiveFile::SetOutputSize(std::int32_t value) {
  if (value <= 0) {
    FOutput.clear();
    return;
  }
  FOutput.resize(static_cast<std::size_t>(value));
  FOutput[0] = '\0';
}

void TArchiveFile::SetOptions(const TArchiverOptions* value) { FOptions->Assign(value); }

void TArchiveFile::SetArchiverType(TArchiverType value) {
  // This relies on the driver types, up to atRar, having the lowest values of the enumeration.
  if (value <= atRar) {
    // Held in a local until creation has succeeded, so an exception leaves the old driver and type
    // together.
    std::unique_ptr<TArchiver> driver = CreateArchiver(value);
    FArchiver = std::move(driver);
    FArchiverType = value;
  } else if (value == atNone) {
    // Nothing changes: type and driver stay as they were.
  } else if (value == atAutoDetect) {
    FArchiverType = atAutoDetect;
  } else if (InState(vcl::csReading)) {
    FArchiverType = value;
  } else {
    throw EArchiver("現在のバージョンではこの形式の書庫をサポートしていません。");
  }
}

void TArchiveFile::CheckArchiver() const {
  if (!FArchiver) throw EArchiver("書庫の形式を判別できません。");
}

const vcl::TStrings* TArchiveFile::PrepareFileList(TResFileUse Use, const vcl::TStrings* FileList) {
  const std::string& resFile = FOptions->ResFileName();
  // The list passes through untouched unless this use is enabled, a file name is set and there is
  // a list to write.
  if (!FOptions->ResFileUsage().Contains(Use) || resFile == UnsetStr || resFile.empty() ||
      FileList == nullptr) {
    return FileList;
  }
  {
    vcl::TFileStream stream(resFile, vcl::fmCreate);
    const int count = FileList->Count();
    for (int i = 0; i < count; ++i) {
      const std::string line = QuotedWord(FileList->Get(i)) + "\r\n";
      stream.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
    }
    // Put needs an existing entry, so the new list starts with a placeholder. The list is then
    // reused: with the response file "list.txt" its one entry becomes "@list.txt".
    if (ResFileList == nullptr) {
      ResFileList = new vcl::TStringList();
      ResFileList->Add("");
    }
    ResFileList->Put(0, "@" + resFile);
  }
  // The stream is closed by now, so the library can open the finished file.
  return ResFileList;
}

std::int32_t TArchiveFile::Unpack(win::HWND Handle, const std::string& DestDir,
                                  const vcl::TStrings* FileList) {
  CheckArchiver();
  const vcl::TStrings* list = PrepareFileList(ruOnUnpack, FileList);
  const std::int32_t result = FArchiver->Unpack(Handle, FFileName, *FOptions, DestDir, list, FOutput);
  // Copied only after the driver returns; if it throws, the previous command line remains.
  FLastCmdLine = FArchiver->CommandLine();
  return result;
}
