// The list box: its items and tips, and the rules that keep the selection
// on the same item as items come and go.
#include "platform/win/Window.h"
#include "platform/win/WindowRecords.h"

namespace win {

namespace {

using Record = detail::WindowRecord;
using detail::Find;
using detail::M;
using detail::Server;

}  // namespace

// ------------------------------------------------------------------ list box

namespace {
// A handle that is no window and a window of another class both give null, so one check in each
// list box function refuses both.
Record* FindListBox(HWND hwnd) {
  Record* r = Find(hwnd);
  return (r != nullptr && r->info.windowClass == WindowClass::ListBox) ? r : nullptr;
}
int ItemCount(const Record& r) { return static_cast<int>(r.info.items.size()); }
// A new version of the record's entries.
void EntriesChanged(Record& r) {
  // One counter serves every list box, so two boxes never carry the same version. The first change
  // anywhere gives 1, which leaves 0 for a handle that is no list box in ListBoxEntriesVersion.
  static std::uint64_t last = 0;
  r.info.entriesVersion = ++last;
}
}  // namespace

BOOL ListBoxInsert(HWND hwnd, int index, const std::string& item) {
  Record* r = FindListBox(hwnd);
  // An index equal to the count appends; anything past it is refused before the record is touched.
  if (r == nullptr || index < 0 || index > ItemCount(*r)) return FALSE;
  r->info.items.insert(r->info.items.begin() + index, item);
  // Tips grow and shrink with the items, so one index serves both. An empty tip means the item's
  // own text is its tip.
  r->info.tips.insert(r->info.tips.begin() + index, std::string());
  r->info.selected = SelectionAfterInsert(r->info.selected, index);
  EntriesChanged(*r);
  // A selection that merely shifted is not reported by itself: the server gets the insertion and
  // no ListSelectionChanged.
  if (WindowServer* s = Server()) s->ListInserted(hwnd, index, item);
  return TRUE;
}

BOOL ListBoxDelete(HWND hwnd, int index) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return FALSE;
  r->info.items.erase(r->info.items.begin() + index);
  r->info.tips.erase(r->info.tips.begin() + index);
  r->info.selected = SelectionAfterDelete(r->info.selected, index);
  EntriesChanged(*r);
  if (WindowServer* s = Server()) s->ListDeleted(hwnd, index);
  return TRUE;
}

BOOL ListBoxSetItem(HWND hwnd, int index, const std::string& item) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return FALSE;
  const auto at = static_cast<std::size_t>(index);
  // Compared before the text is overwritten, as the old text is gone after the next line.
  const bool renamed = r->info.items[at] != item;
  r->info.items[at] = item;
  // A tip belongs to the text it was set for, so a new text drops it, while setting the same text
  // again keeps it.
  if (renamed) r->info.tips[at].clear();
  // The version moves even when the text is the same.
  EntriesChanged(*r);
  if (WindowServer* s = Server()) {
    s->ListChanged(hwnd, index, item);
    if (renamed) s->ListTipChanged(hwnd, index, item);
  }
  return TRUE;
}

BOOL ListBoxClear(HWND hwnd) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr) return FALSE;
  r->info.items.clear();
  r->info.tips.clear();
  r->info.selected = -1;
  EntriesChanged(*r);
  if (WindowServer* s = Server()) s->ListCleared(hwnd);
  return TRUE;
}

int ListBoxCount(HWND hwnd) {
  const Record* r = FindListBox(hwnd);
  return r == nullptr ? 0 : ItemCount(*r);
}

std::string ListBoxGetItem(HWND hwnd, int index) {
  const Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return std::string();
  return r->info.items[static_cast<std::size_t>(index)];
}

std::uint64_t ListBoxEntriesVersion(HWND hwnd) {
  const Record* r = FindListBox(hwnd);
  return r == nullptr ? 0 : r->info.entriesVersion;
}

BOOL ListBoxSetTip(HWND hwnd, int index, const std::string& tip) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return FALSE;
  const auto at = static_cast<std::size_t>(index);
  if (r->info.tips[at] == tip) return TRUE;
  r->info.tips[at] = tip;
  // The server gets the tip that ListBoxGetTip would answer: the item's text when the tip is
  // empty.
  if (WindowServer* s = Server()) s->ListTipChanged(hwnd, index, tip.empty() ? r->info.items[at] : tip);
  return TRUE;
}

std::string ListBoxGetTip(HWND hwnd, int index) {
  const Record* r = FindListBox(hwnd);
  if (r == nullptr || index < 0 || index >= ItemCount(*r)) return std::string();
  const auto at = static_cast<std::size_t>(index);
  return r->info.tips[at].empty() ? r->info.items[at] : r->info.tips[at];
}

// With item 2 selected, an insert at 2 or before gives 3 and an insert at 3 leaves 2. No
// selection, -1, stays -1.
int SelectionAfterInsert(int selected, int index) {
  return (selected >= 0 && selected >= index) ? selected + 1 : selected;
}

// With item 3 selected, deleting 3 gives -1, deleting 1 gives 2 and deleting 5 leaves 3.
int SelectionAfterDelete(int selected, int index) {
  if (selected == index) return -1;
  return selected > index ? selected - 1 : selected;
}

BOOL ListBoxSetSelection(HWND hwnd, int index) {
  Record* r = FindListBox(hwnd);
  if (r == nullptr) return FALSE;
  // -1 is accepted as "no selection"; other indexes must name an item.
  if (index != -1 && (index < 0 || index >= ItemCount(*r))) return FALSE;
  if (r->info.selected != index) {
    r->info.selected = index;
    if (WindowServer* s = Server()) s->ListSelectionChanged(hwnd, index);
  }
  return TRUE;
}

int ListBoxGetSelection(HWND hwnd) {
  const Record* r = FindListBox(hwnd);
  return r == nullptr ? -1 : r->info.selected;
}

}  // namespace win
