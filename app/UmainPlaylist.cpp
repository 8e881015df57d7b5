// The main window's play list: what a drop puts into LBfiles and what opening
// an entry does. Material comes in by a drop: a folder is searched for MIDI
// files (full paths), an archive is unpacked into the work folder (WorkDir)
// and its playable and readable files are listed (paths relative to
// the work folder), any other file is played at once. Entries are opened by
// "次", "前" and by the user's selection in the list.
#include <array>
#include <memory>
#include <string>

#include "app/UGrobal.h"
#include "app/Umain.h"
#include "app/Umemo.h"
#include "archives/ArchiveFile.h"
#include "platform/vcl/Application.h"
#include "platform/win/Files.h"
#include "platform/win/Paths.h"

namespace {

// A dropped path is an archive when its extension is one of these exactly,
// letter case included (so ".Lzh" is handed to the player).
constexpr std::array<const char*, 22> kArchiveExtensions = {
    ".lzh", ".LZH", ".zip", ".ZIP", ".cab", ".CAB", ".arj", ".ARJ", ".rar", ".RAR", ".tar",
    ".TAR", ".tgz", ".TGZ", ".taz", ".TAZ", ".z",   ".Z",   ".gz",  ".GZ",  ".bz2", ".BZ2"};

// The masks of the work folder's listing, in listing order; the MIDI files
// come first, so entry 0 is the first MIDI file whenever there is one.
constexpr const char* kMidiMask = "*.MID";
constexpr std::array<const char*, 5> kOtherMasks = {"*.RCP", "*.TXT", "*.DOC", "*.HED", "*.LZH"};

constexpr const char* kOnlyForArchivesWarning =
    "このボタンはアーカイブファイルを解凍したものに対してのみ有効です";
constexpr const char* kWarningTitle = "orvella warning";
constexpr const char* kTryAgainLater = "終了後再度操作して下さい";

bool IsArchiveExtension(const std::string& ext) {
  for (const char* candidate : kArchiveExtensions) {
    if (ext == candidate) return true;
  }
  return false;
}

// The ASCII letters a to z turned to upper case; every other byte stays.
std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string WorkFolder() { return WorkDir; }

}  // namespace

void TFmain::DropDst1FileDrop(vcl::TObject* /*Sender*/, vcl::TStrings* Files, int /*X*/, int /*Y*/) {
  if (Resetting != 0) {
    SetCaption(kTryAgainLater);
    return;
  }
  const std::string path = Files->Get(0);
  SetCaption(win::ExtractFileName(path));
  if (!mp->FileName().empty()) mp->Stop();

  const std::string ext = win::ExtractFileExt(path);
  if (ext.empty()) {
    // No extension: taken for a folder. Full paths, nothing selected.
    LBfiles->Items()->Clear();
    FindFiles(path, "*.mid", *LBfiles->Items());
  } else if (IsArchiveExtension(ext)) {
    LBfiles->Items()->Clear();
    ClearFolder(WorkFolder());
    ExtractArchive(path);
  } else {
    // Any other file plays at once; the list stays as it was.
    mp->SetFileName(path);
    mp->Open();
    mp->Play();
  }
}

void TFmain::ExtractArchive(const std::string& ArchivePath) {
  // Owned by the main window: when Unpack raises, the owner frees it at the
  // end of the program.
  auto* archive = new TArchiveFile(this);
  archive->SetFileName(ArchivePath);
  archive->Options()->Setx(1);
  archive->SetOutputSize(8192);
  archive->Unpack(Handle(), WorkFolder() + win::PathDelim, nullptr);
  delete archive;

  if (ListWorkFolder() > 0) {
    LBfiles->SetItemIndex(0);
    const std::string first = LBfiles->Items()->Get(0);
    if (UpperAscii(win::ExtractFileExt(first)) == ".MID") OpenEntry(first);
  }
  LBfiles->Repaint();
}

std::int32_t TFmain::ListWorkFolder() {
  vcl::TStrings& list = *LBfiles->Items();
  const std::int32_t midiCount = FindFiles(WorkFolder(), kMidiMask, list);
  for (const char* mask : kOtherMasks) FindFiles(WorkFolder(), mask, list);
  StripPrefix(WorkFolder() + win::PathDelim, list);
  return midiCount;
}

void TFmain::OpenEntry(const std::string& Entry) {
  const std::string ext = UpperAscii(win::ExtractFileExt(Entry));
  // An absolute entry came from a folder drop and is opened where it is;
  // any other entry lies in the work folder.
  const std::string full = win::IsAbsolutePath(Entry) ? Entry : WorkFolder() + win::PathDelim + Entry;

  if (ext == ".MID" || ext == ".WAV") {
    mp->SetFileName(full);
    mp->Open();
    mp->Play();
  } else if (ext == ".HED" || ext == ".TXT" || ext == ".DOC") {
    FMemo->ShowText(full);
  } else if (ext == ".LZH") {
    // A nested archive: its members join the work folder itself, the archive
    // file goes, and the list is built again with nothing selected.
    ExtractArchive(full);
    win::DeleteFile(full);
    LBfiles->Items()->Clear();
    ListWorkFolder();
  }
}

void TFmain::BNextClick(vcl::TObject* /*Sender*/) {
  if (LBfiles->Items()->Count() == 0) {
    vcl::Application->MessageBox(kOnlyForArchivesWarning, kWarningTitle, win::MB_OK);
    return;
  }
  // Past the last entry the list box refuses the index and keeps its selection.
  LBfiles->SetItemIndex(LBfiles->ItemIndex() + 1);
  OpenEntry(LBfiles->Items()->Get(LBfiles->ItemIndex()));
}

void TFmain::BPrevClick(vcl::TObject* /*Sender*/) {
  if (LBfiles->Items()->Count() == 0) {
    vcl::Application->MessageBox(kOnlyForArchivesWarning, kWarningTitle, win::MB_OK);
    return;
  }
  // Back from entry 0 the selection is cleared; with none, -2 is refused.
  LBfiles->SetItemIndex(LBfiles->ItemIndex() - 1);
  if (LBfiles->ItemIndex() < 0) LBfiles->SetItemIndex(0);
  OpenEntry(LBfiles->Items()->Get(LBfiles->ItemIndex()));
}

void TFmain::LBfilesClick(vcl::TObject* /*Sender*/) {
  // Raised only for a selection made by the user, so an entry is selected.
  const int index = LBfiles->ItemIndex();
  if (index < 0) return;
  OpenEntry(LBfiles->Items()->Get(index));
}
