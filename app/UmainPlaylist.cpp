// The main window's play list: what a drop puts into LBfiles and what opening
// an entry does. Material comes in by a drop: a folder is searched for MIDI
// files (full paths), an archive is unpacked into the work folder (WorkDir)
// and its playable and readable files are listed (paths relative to
// the work folder), any other file is played at once. A drop of several
// items lists them all (files and archives as full paths, folders as their
// MIDI files). Entries are opened by "次", "前", by the user's selection in
// the list and by playing on (UmainPlayModes.cpp).

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/FirstListedPiece.h"
#include "app/UGrobal.h"
#include "app/Umain.h"
#include "app/Umemo.h"
#include "app/UnpackReport.h"
#include "app/UnpackedFiles.h"
#include "archives/ArchiveFile.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Exception.h"
#include "platform/win/AppFolders.h"
#include "platform/win/FileIdentity.h"
#include "platform/win/Files.h"
#include "platform/win/FolderAside.h"
#include "platform/win/FolderTree.h"
#include "platform/win/OrdinaryFile.h"
#include "platform/win/Paths.h"

namespace {

// A dropped path is an archive when its extension is one of these exactly,
// letter case included (so ".Lzh" is handed to the player).
constexpr std::array<const char*, 22> kArchiveExtensions = {
    ".lzh", ".LZH", ".zip", ".ZIP", ".cab", ".CAB", ".arj", ".ARJ", ".rar", ".RAR", ".tar",
    ".TAR", ".tgz", ".TGZ", ".taz", ".TAZ", ".z",   ".Z",   ".gz",  ".GZ",  ".bz2", ".BZ2"};

// The masks of MIDI files in listing order (app::kMidiMasks): a dropped
// folder is searched for these; the work folder's listing starts with them,
// so entry 0 is the first MIDI file whenever there is one.
const std::vector<std::string>& kMidiMasks = app::kMidiMasks;
// Recomposer songs follow the MIDI files, so that without MIDI files entry 0
// is the first song when there is one.
const std::vector<std::string> kOtherMasks = {"*.RCP", "*.R36", "*.G36", "*.G18",
                                              "*.TXT", "*.DOC", "*.HED", "*.LZH"};

constexpr const char* kOnlyForArchivesWarning =
    "このボタンはアーカイブファイルを解凍したものに対してのみ有効です";
constexpr const char* kWarningTitle = "orvella warning";
constexpr const char* kTryAgainLater = "終了後再度操作して下さい";
constexpr const char* kNothingToList =
    "書庫 %s には一覧に載せるファイル (MIDI、レコンポーザ、テキスト、LZH) がありません";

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

// The extensions of MIDI files (upper case), those of kMidiMasks.
bool IsMidiFile(const std::string& upperExt) {
  return upperExt == ".MID" || upperExt == ".MIDI" || upperExt == ".KAR" || upperExt == ".RMI" ||
         upperExt == ".SMF";
}

// The extensions of Recomposer songs, which play like MIDI files.
bool IsRecomposerSong(const std::string& upperExt) {
  return upperExt == ".RCP" || upperExt == ".R36" || upperExt == ".G36" || upperExt == ".G18";
}

std::string WorkFolder() { return WorkDir; }

// The entries that play: MIDI files, Recomposer songs and wave files.
bool IsPieceEntry(const std::string& Entry) {
  const std::string ext = UpperAscii(win::ExtractFileExt(Entry));
  return IsMidiFile(ext) || ext == ".WAV" || IsRecomposerSong(ext);
}

// Archives are unpacked only into a real folder of the user's: a link in
// the work folder's place (pointing anywhere) or a file is refused before
// anything is emptied or written. A work folder that has gone (its parents
// too, perhaps: ~/.cache/orvella removed while the program runs) is made
// again as at the start, the missing parents with their modes.
void CheckWorkFolder() {
  if (win::IsOwnRealFolder(WorkFolder())) return;
  if (!win::IdentifyFile(WorkFolder()).known) {
    win::MakeWorkFolderAgain(WorkFolder());
    if (win::IsOwnRealFolder(WorkFolder())) return;
    throw vcl::Exception("作業フォルダ " + WorkFolder() + " を作成できません");
  }
  throw vcl::Exception("作業フォルダ " + WorkFolder() +
                       " は自分のフォルダではない（リンクかファイル）ため使えません");
}

// A dropped archive that lies inside the work folder (a member of the last
// archive, dragged back from a file manager, or a link leading there) would
// be deleted by the emptying of the folder before it is unpacked. While this
// object lives, such an archive waits in a private folder beside the work
// folder under its own name (so that messages name it as dropped); it goes
// once it has been unpacked, as the work folder's files go at the next drop.
// Any other archive is unpacked where it is.
class ArchiveOutsideWorkFolder {
 public:
  explicit ArchiveOutsideWorkFolder(const std::string& dropped) : path_(dropped) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path archive = fs::weakly_canonical(dropped, ec);
    if (ec) return;
    const fs::path work = fs::weakly_canonical(WorkFolder(), ec);
    if (ec || !IsBelow(archive, work)) return;
    const std::string folder = win::CreateUniqueDirectory(WorkFolder() + ".drop-");
    if (folder.empty()) return;
    const std::string moved = folder + win::PathDelim + archive.filename().string();
    if (!win::MoveFile(archive.string(), moved)) {
      win::RemoveDirectory(folder);
      return;
    }
    folder_ = folder;
    path_ = moved;
  }
  ~ArchiveOutsideWorkFolder() {
    if (folder_.empty()) return;
    win::DeleteFile(path_);
    win::RemoveDirectory(folder_);
  }
  ArchiveOutsideWorkFolder(const ArchiveOutsideWorkFolder&) = delete;
  ArchiveOutsideWorkFolder& operator=(const ArchiveOutsideWorkFolder&) = delete;

  // The archive's path to unpack from.
  const std::string& Path() const { return path_; }

 private:
  // Whether `path` names something strictly below `folder` (both canonical).
  static bool IsBelow(const std::filesystem::path& path, std::filesystem::path folder) {
    if (!folder.has_filename()) folder = folder.parent_path();  // "dir/" is "dir"
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end() && p != path.end();
  }

  std::string path_;
  std::string folder_;  // empty when the archive stayed where it was
};

}  // namespace

void TFmain::DropDst1FileDrop(vcl::TObject* /*Sender*/, vcl::TStrings* Files, int /*X*/, int /*Y*/) {
  if (Resetting != 0) {
    SetCaption(kTryAgainLater);
    return;
  }
  ++actions_;
  // What plays now is no longer played on, and what was known of the list
  // is forgotten.
  listPiece_ = 0;
  dropPiece_ = 0;
  order_.Forget();
  orderVersion_ = 0;
  std::vector<std::string> items;
  for (int i = 0; i < Files->Count(); ++i) {
    if (!Files->Get(i).empty()) items.push_back(Files->Get(i));
  }
  if (items.size() > 1) {
    DropItems(items);
    return;
  }
  const std::string path = Files->Get(0);
  SetCaption(win::ExtractFileName(path));
  // Only an open file is stopped: after a file failed to open, the player
  // holds its name but nothing to stop, and the drop works as at start-up.
  if (mp->IsOpen()) mp->Stop();

  const std::string ext = win::ExtractFileExt(path);
  if (ext.empty()) {
    // No extension: taken for a folder. Full paths, nothing selected.
    LBfiles->Items()->Clear();
    FindFiles(path, kMidiMasks, *LBfiles->Items());
  } else if (IsArchiveExtension(ext)) {
    DropArchive(path);
  } else {
    // Any other file plays at once; the list stays as it was.
    mp->SetFileName(path);
    mp->Open();
    mp->Play();
    dropPiece_ = mp->State().piece;
  }
}

void TFmain::DropArchive(const std::string& path) {
  LBfiles->Items()->Clear();
  CheckWorkFolder();
  const ArchiveOutsideWorkFolder archive(path);
  // The previous archive's files are moved aside and removed while this one
  // unpacks: the work folder is as empty as ClearFolder leaves it, without
  // waiting for the disk to free them. A program killed meanwhile leaves
  // the "<work>.drop-XXXXXX" folder for the next start to remove.
  win::EmptyFolderTreeAside(WorkFolder(), WorkFolder() + ".drop-");
  ExtractArchive(archive.Path(), true);
}

void TFmain::DropItems(const std::vector<std::string>& items) {
  SetCaption(win::ExtractFileName(items.front()));
  if (mp->IsOpen()) mp->Stop();
  vcl::TStrings& list = *LBfiles->Items();
  list.Clear();
  // A folder (told by what it is, whatever its name) is listed as its MIDI
  // files; anything else is one entry.
  for (const std::string& item : items) {
    std::error_code ec;
    if (std::filesystem::is_directory(item, ec)) {
      FindFiles(item, kMidiMasks, list);
    } else {
      list.Add(item);
    }
  }
  LBfiles->Repaint();
  for (int i = 0; i < list.Count(); ++i) {
    if (IsPieceEntry(list.Get(i))) {
      OpenListEntry(i);
      return;
    }
  }
}

std::string TFmain::PlayFirstPieceAhead(const std::string& ArchivePath, unsigned& piece) {
  // Whatever goes wrong here (a library without its entries, a member that
  // will not unpack or open) is left to the unpack and the listing that
  // follow, which tell it as they always do.
  try {
    // LZH archives only, whose walk reads the headers alone and whose
    // library unpacks one member as cheaply: the ARJ library starts a
    // program per command, and the other formats are rarely albums of MIDI
    // files.
    TArchiveFile archive(nullptr);
    archive.SetFileName(ArchivePath);
    if (archive.ArchiverType() != atLha || archive.Archiver() == nullptr) return {};
    std::string entry = app::FirstListedMidiMember(app::ArchiveMembers(archive, Handle()), kMidiMasks);
    if (entry.empty()) return {};
    archive.Options()->Setx(1);
    archive.SetOutputSize(8192);
    vcl::TStringList member;
    member.Add(entry);
    if (archive.Unpack(Handle(), WorkFolder() + win::PathDelim, &member) != 0) return {};
    const std::string full = WorkFolder() + win::PathDelim + entry;
    if (!win::IsOrdinaryFile(full)) return {};
    mp->SetFileName(full);
    mp->Open();
    if (!mp->IsOpen()) return {};
    mp->Play();
    piece = mp->State().piece;
    return entry;
  } catch (...) {
    return {};
  }
}

void TFmain::ExtractArchive(const std::string& ArchivePath, bool emptied) {
  CheckWorkFolder();
  const TUnpackedFiles unpacked(WorkFolder());
  // The piece the listing will put first plays already while the rest of
  // the archive is unpacked; once it is listed, the list takes it over when
  // it is indeed entry 0, and opens entry 0 as always when it is not.
  // Only into an emptied work folder, whose listing holds this archive's
  // files alone.
  unsigned aheadPiece = 0;
  const std::string ahead = emptied ? PlayFirstPieceAhead(ArchivePath, aheadPiece) : std::string();
  // Owned by the main window: when Unpack raises, the owner frees it at the
  // end of the program.
  auto* archive = new TArchiveFile(this);
  archive->SetFileName(ArchivePath);
  archive->Options()->Setx(1);
  archive->SetOutputSize(8192);
  const std::int32_t result = archive->Unpack(Handle(), WorkFolder() + win::PathDelim, nullptr);
  // A failure the library reports does not stop the listing: whatever it
  // unpacked is listed and played, and the user is told afterwards, once
  // the piece has started (also when the piece itself cannot be opened).
  std::string report = result != 0 ? UnpackReport(ArchivePath, result, archive->Output()) : "";
  delete archive;
  auto tell = [&] {
    if (!report.empty()) vcl::Application->MessageBox(report, kWarningTitle, win::MB_OK);
  };

  try {
    const int listedBefore = LBfiles->Items()->Count();
    const std::int32_t midiCount = ListWorkFolder();
    // An archive that brought nothing the list shows (a source tarball, a
    // folder of pictures) is taken out again, and the user is told.
    bool broughtSomething = false;
    for (int i = listedBefore; i < LBfiles->Items()->Count() && !broughtSomething; ++i)
      broughtSomething = unpacked.IsNew(LBfiles->Items()->Get(i));
    if (!broughtSomething) {
      unpacked.RemoveAdded();
      if (report.empty()) report = vcl::FormatMessage(kNothingToList, win::ExtractFileName(ArchivePath));
    }
    const bool songFirst = LBfiles->Items()->Count() > 0 &&
                           IsRecomposerSong(UpperAscii(win::ExtractFileExt(LBfiles->Items()->Get(0))));
    const bool aheadPlays = !ahead.empty() && mp->IsOpen() && mp->State().piece == aheadPiece;
    if (midiCount > 0 || songFirst) {
      LBfiles->SetItemIndex(0);
      const std::string first = LBfiles->Items()->Get(0);
      const std::string ext = UpperAscii(win::ExtractFileExt(first));
      if (aheadPlays && first == ahead) {
        TakeOverListEntry(0);
      } else if (IsMidiFile(ext) || IsRecomposerSong(ext)) {
        OpenListEntry(0);
      }
    } else if (aheadPlays) {
      // Nothing of the list plays (it cannot have listed no MIDI file after
      // unpacking one, but a list is never left with a piece it did not open).
      mp->Stop();
      mp->Close();
    }
  } catch (...) {
    LBfiles->Repaint();
    tell();
    throw;
  }
  LBfiles->Repaint();
  tell();
}

std::int32_t TFmain::ListWorkFolder() {
  vcl::TStrings& list = *LBfiles->Items();
  const int first = list.Count();
  const std::int32_t midiCount = FindFiles(WorkFolder(), kMidiMasks, list);
  FindFiles(WorkFolder(), kOtherMasks, list);
  StripPrefix(WorkFolder() + win::PathDelim, list);
  // The list shows paths relative to the work folder; the tooltip the whole
  // path (a folder's entries are whole paths, their own default tips).
  for (int i = first; i < list.Count(); ++i)
    LBfiles->SetItemTip(i, WorkFolder() + win::PathDelim + list.Get(i));
  return midiCount;
}

void TFmain::OpenEntry(const std::string& Entry) {
  const std::string ext = UpperAscii(win::ExtractFileExt(Entry));
  // An absolute entry came from a drop (of a folder, or of several items)
  // and is opened where it is; any other entry lies in the work folder.
  const bool dropped = win::IsAbsolutePath(Entry);
  const std::string full = dropped ? Entry : WorkFolder() + win::PathDelim + Entry;

  if (dropped && IsArchiveExtension(win::ExtractFileExt(Entry))) {
    // An archive of a drop of several items: unpacked and listed as a drop
    // of it alone.
    SetCaption(win::ExtractFileName(Entry));
    DropArchive(Entry);
  } else if (IsPieceEntry(Entry)) {
    mp->SetFileName(full);
    mp->Open();
    TipWithTitle(Entry, full);
    mp->Play();
  } else if (ext == ".HED" || ext == ".TXT" || ext == ".DOC") {
    FMemo->ShowText(full);
  } else if (dropped) {
    // Any other dropped file goes to the player, as a drop of it alone.
    mp->SetFileName(full);
    mp->Open();
    mp->Play();
  } else if (ext == ".LZH") {
    // A nested archive: its members join the work folder itself, the archive
    // file goes, and the list is built again with nothing selected. The file
    // that goes is the archive that was opened: a member of the same name
    // that replaced it while unpacking stays.
    const win::FileIdentity opened = win::IdentifyFile(full);
    ExtractArchive(full, false);
    win::DeleteFileIfSame(full, opened);
    LBfiles->Items()->Clear();
    ListWorkFolder();
    // The piece that plays is played on from its place in the new list.
    const std::string prefix = WorkFolder() + win::PathDelim;
    const std::string& playingFile = mp->FileName();
    const int playing =
        playingFile.starts_with(prefix) ? LBfiles->Items()->IndexOf(playingFile.substr(prefix.size())) : -1;
    if (playing >= 0) {
      listEntry_ = playing;
    } else {
      listPiece_ = 0;
    }
  }
}

void TFmain::TipWithTitle(const std::string& Entry, const std::string& Full) {
  const std::string title = mp->Info()->title;
  if (title.empty()) return;
  const vcl::TStrings& list = *LBfiles->Items();
  int index = LBfiles->ItemIndex();
  if (index < 0 || index >= list.Count() || list.Get(index) != Entry) index = list.IndexOf(Entry);
  if (index >= 0) LBfiles->SetItemTip(index, title + "\n" + Full);
}

void TFmain::OpenListEntry(int index) {
  LBfiles->SetItemIndex(index);
  const bool piece = Order().IsPiece(index);
  if (piece) {
    listPiece_ = 0;
    dropPiece_ = 0;
  }
  try {
    OpenEntry(LBfiles->Items()->Get(index));
  } catch (...) {
    if (piece) Order().Failed(index);
    throw;
  }
  if (piece && mp->IsOpen()) {
    listPiece_ = mp->State().piece;
    listEntry_ = index;
    Order().Started(index);
  }
}

void TFmain::TakeOverListEntry(int index) {
  LBfiles->SetItemIndex(index);
  dropPiece_ = 0;
  listPiece_ = mp->State().piece;
  listEntry_ = index;
  const std::string entry = LBfiles->Items()->Get(index);
  TipWithTitle(entry, WorkFolder() + win::PathDelim + entry);
  Order().Started(index);
}

app::PlayOrder& TFmain::Order() {
  // Read again only when the entries changed since: a list of many entries
  // is not copied for every step along it.
  const std::uint64_t version = LBfiles->EntriesVersion();
  if (version != 0 && version == orderVersion_) return order_;
  orderVersion_ = version;
  std::vector<std::string> entries;
  const vcl::TStrings& list = *LBfiles->Items();
  entries.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Get(i));
  order_.SetList(entries, IsPieceEntry);
  return order_;
}

void TFmain::BNextClick(vcl::TObject* /*Sender*/) { PlayNext(); }

void TFmain::BPrevClick(vcl::TObject* /*Sender*/) { PlayPrevious(); }

void TFmain::PlayNext() {
  ++actions_;
  if (LBfiles->Items()->Count() == 0) {
    vcl::Application->MessageBox(kOnlyForArchivesWarning, kWarningTitle, win::MB_OK);
    return;
  }
  if (PlayMode() == media::PlayMode::kShuffle) {
    const int next = Order().Next(LBfiles->ItemIndex());
    if (next >= 0) {
      OpenListEntry(next);
      return;
    }
  }
  // Past the last entry the list box refuses the index and keeps its selection.
  LBfiles->SetItemIndex(LBfiles->ItemIndex() + 1);
  OpenListEntry(LBfiles->ItemIndex());
}

void TFmain::PlayPrevious() {
  ++actions_;
  if (LBfiles->Items()->Count() == 0) {
    vcl::Application->MessageBox(kOnlyForArchivesWarning, kWarningTitle, win::MB_OK);
    return;
  }
  if (PlayMode() == media::PlayMode::kShuffle) {
    const int previous = Order().Previous(LBfiles->ItemIndex());
    if (previous >= 0) {
      OpenListEntry(previous);
      return;
    }
  }
  // Back from entry 0 the selection is cleared; with none, -2 is refused.
  LBfiles->SetItemIndex(LBfiles->ItemIndex() - 1);
  if (LBfiles->ItemIndex() < 0) LBfiles->SetItemIndex(0);
  OpenListEntry(LBfiles->ItemIndex());
}

void TFmain::LBfilesClick(vcl::TObject* /*Sender*/) {
  ++actions_;
  // Raised only for a selection made by the user, so an entry is selected.
  const int index = LBfiles->ItemIndex();
  if (index < 0) return;
  OpenListEntry(index);
}
