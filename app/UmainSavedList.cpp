// The main window's play list kept between runs: written at the end (its
// kind, entries, selected entry and the piece's position, in SavedListFile
// beside the INI file), read back at the next start with that entry
// selected and nothing playing. The menu item "前回のリストを開く" ([Settings]
// RestoreList=, on by default) turns it off; turned off, the kept list goes.
//
// What comes back is what still is there: entries whose files are gone (the
// work folder that the installed program empties at its end among them)
// are dropped without a word, and so is anything that is no ordinary file.
// Nothing is opened by itself: a hostile or damaged file (a million entries,
// NUL bytes, 100 KB names, names in /proc or of FIFOs) is read only up to
// its bounds (SavedPlaylist.h), each entry looked at, never opened.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/SavedPlaylist.h"
#include "app/Umain.h"
#include "platform/vcl/IniFile.h"
#include "platform/win/AppFolders.h"
#include "platform/win/Messages.h"
#include "platform/win/OrdinaryFile.h"
#include "platform/win/Paths.h"
#include "platform/win/WholeFile.h"
#include "platform/win/Window.h"
#include "platform/win/WindowServer.h"

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kRestoreKey = "RestoreList";
// Posted to restoreWindow_ once the window is on screen.
constexpr win::UINT kRestoreMessage = win::WM_USER + 1;

// Whether a saved entry of the work folder's kind is a path below it: not
// absolute, and no step of it "..".
bool StaysBelow(const std::string& entry) {
  if (win::IsAbsolutePath(entry)) return false;
  std::size_t start = 0;
  while (start <= entry.size()) {
    std::size_t end = entry.find(win::PathDelim, start);
    if (end == std::string::npos) end = entry.size();
    if (entry.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Whether a saved entry is still there, as the list would hold it.
bool StillThere(const TSavedPlaylist& saved, const std::string& entry) {
  if (entry.empty()) return false;
  if (saved.kind == TSavedPlaylist::Kind::kWork) {
    return StaysBelow(entry) && win::IsOrdinaryFile(WorkDir + win::PathDelim + entry);
  }
  return win::IsAbsolutePath(entry) && win::IsOrdinaryFile(entry);
}

}  // namespace

void TFmain::StartRestoringPlaylist() {
  const vcl::TIniFile ini(win::SettingsFile());
  const bool on = ini.ReadString(kSection, kRestoreKey, "1") != "0";
  NRestoreList->SetChecked(on);
  if (!on) return;
  // Once the window is on screen and what its showing queued has run (a
  // message posted then comes after it), so that a long list does not hold
  // the window back; a drop or a command that came first (the files on the
  // command line) wins.
  const unsigned turn = actions_;
  restoreWindow_ = win::AllocateHWnd([this, turn](win::TMessage& message) {
    if (message.Msg != kRestoreMessage) return;
    restorePending_ = false;
    if (actions_ != turn || LBfiles->Items()->Count() > 0) return;
    RestorePlaylist();
  });
  restorePending_ = true;
  win::RunWhenOnScreen([window = restoreWindow_] { win::PostMessage(window, kRestoreMessage, 0, 0); });
}

void TFmain::RestorePlaylist() {
  std::string text;
  if (!win::ReadFileStart(win::SavedListFile(), kMaxSavedListBytes, text)) return;
  const std::optional<TSavedPlaylist> saved = ParseSavedPlaylist(text);
  text.clear();
  // Entries of another work folder (a program on another display) are not
  // this one's.
  if (!saved || (saved->kind == TSavedPlaylist::Kind::kWork && saved->workFolder != WorkDir)) return;
  vcl::TStrings& list = *LBfiles->Items();
  list.Clear();
  int selected = -1;
  for (std::size_t i = 0; i < saved->entries.size(); ++i) {
    const std::string& entry = saved->entries[i];
    if (!StillThere(*saved, entry)) continue;
    if (static_cast<int>(i) == saved->selected) selected = list.Count();
    list.Add(entry);
    if (saved->kind == TSavedPlaylist::Kind::kWork)
      LBfiles->SetItemTip(list.Count() - 1, WorkDir + win::PathDelim + entry);
  }
  LBfiles->SetItemIndex(selected);
  // Only a piece plays on from the kept list (a text or an archive waits to
  // be opened).
  restoredEntry_ = selected >= 0 && Order().IsPiece(selected) ? selected : -1;
  restoredPositionMs_ = selected >= 0 ? saved->positionMs : 0;
}

void TFmain::ResumeRestoredPiece() {
  const int index = LBfiles->ItemIndex();
  if (restoredEntry_ < 0 || index != restoredEntry_ || !Order().IsPiece(index)) return;
  const long long at = restoredPositionMs_;
  restoredEntry_ = -1;
  restoredPositionMs_ = 0;
  OpenListEntry(index);
  if (at > 0 && mp->IsOpen() && listEntry_ == index) mp->Seek(at);
}

void TFmain::SavePlaylist() {
  if (listSaved_ || NRestoreList == nullptr || !NRestoreList->Checked()) return;
  listSaved_ = true;
  // Ended before the kept list came back, with nothing else in the list: it
  // stays kept as it was.
  if (restorePending_ && LBfiles->Items()->Count() == 0) return;
  const vcl::TStrings& items = *LBfiles->Items();
  TSavedPlaylist list;
  for (int i = 0; i < items.Count() && list.entries.size() < kMaxSavedEntries; ++i)
    list.entries.push_back(items.Get(i));
  if (!list.entries.empty() && !win::IsAbsolutePath(list.entries.front())) {
    list.kind = TSavedPlaylist::Kind::kWork;
    list.workFolder = WorkDir;
  }
  list.selected = LBfiles->ItemIndex();
  // Where the selected entry's piece stands, while it is the one open.
  const media::PlayerState state = mp->State();
  if (list.selected >= 0 && state.open && state.piece == listPiece_ && listEntry_ == list.selected)
    list.positionMs = state.positionMs;
  // A list that cannot be kept is no error worth a box at the end.
  win::WriteFileWhole(win::SavedListFile(), FormatSavedPlaylist(list));
}

void TFmain::NRestoreListClick(vcl::TObject* /*Sender*/) {
  const bool on = !NRestoreList->Checked();
  NRestoreList->SetChecked(on);
  WriteSetting(kRestoreKey, on ? "1" : "0");
  if (!on) std::remove(win::SavedListFile().c_str());
}

void SaveMainWindowPlaylist() {
  if (Fmain != nullptr) Fmain->SavePlaylist();
}
