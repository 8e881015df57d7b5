/*
 * Plays the desktop for a test: it passes user actions to the window model and keeps what the
 * model announces back. The actions go out as win::Report calls and leave the window records here
 * alone; those change only when the model calls the WindowServer overrides. Queries read these
 * records, so they show what has been announced so far. Dialog and message box answers must be set
 * before the model asks, because those calls return at once. Only the wake flag is guarded by a
 * mutex; the other state has no locking.
 */
#include "platform/headless/HeadlessServer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/win/Drop.h"
#include "platform/win/Messages.h"

namespace headless {

HeadlessServer::HeadlessServer() { win::SetWindowServer(this); }

HeadlessServer::~HeadlessServer() {
  // Another server may have registered since; it stays in place when this one goes.
  if (win::GetWindowServer() == this) win::SetWindowServer(nullptr);
}

// ---- acting as the user

void HeadlessServer::Click(HWND button) { win::ReportClick(button); }

void HeadlessServer::Select(HWND listBox, int index) { win::ReportSelect(listBox, index); }

bool HeadlessServer::KeyDown(win::WORD virtualKey, HWND target, win::UINT modifiers) {
  return win::ReportKeyDown(target, virtualKey, modifiers);
}

bool HeadlessServer::KeyUp(win::WORD virtualKey, HWND target, win::UINT modifiers) {
  return win::ReportKeyUp(target, virtualKey, modifiers);
}

void HeadlessServer::DragThumb(HWND trackBar, int position) {
  win::ReportTrackBarScroll(trackBar, position, false);
}

void HeadlessServer::MoveThumb(HWND trackBar, int position) {
  win::ReportTrackBarScroll(trackBar, position, true);
}

// The period is not consulted: a 10 ms and a 1000 ms timer each fire once per call.
int HeadlessServer::ElapseTimers() {
  // A handler may set or kill timers: the ones due are those set now.
  const auto due = timers_;
  int n = 0;
  for (const auto& [key, period] : due) {
    // An earlier handler in this pass may have killed this timer; it is then neither fired nor
    // counted. With two timers due, if the first handler kills the second, the result is 1.
    if (timers_.count(key) == 0) continue;
    win::ReportTimer(key.first, key.second);
    ++n;
  }
  return n;
}

void HeadlessServer::PressKey(win::WORD virtualKey, HWND target, win::UINT modifiers) {
  KeyDown(virtualKey, target, modifiers);
  KeyUp(virtualKey, target, modifiers);
}

void HeadlessServer::Focus(HWND hwnd) { win::ReportFocus(hwnd); }

void HeadlessServer::EditText(HWND memo, const std::string& text) { win::ReportTextEdited(memo, text); }

void HeadlessServer::Resize(HWND hwnd, int width, int height) {
  // Throws for an unknown handle before anything is reported. The stored bounds change only once
  // the model answers with BoundsChanged.
  const win::RECT b = Bounds(hwnd);
  win::ReportMoveResize(hwnd, win::MakeRect(b.left, b.top, width, height));
}

void HeadlessServer::Move(HWND hwnd, int left, int top) {
  const win::RECT b = Bounds(hwnd);
  win::ReportMoveResize(hwnd, win::MakeRect(left, top, win::RectWidth(b), win::RectHeight(b)));
}

void HeadlessServer::SetShowState(HWND hwnd, int showState) { win::ReportShowState(hwnd, showState); }

void HeadlessServer::Close(HWND hwnd) { win::ReportClose(hwnd); }

bool HeadlessServer::Drop(HWND hwnd, const std::vector<std::string>& paths, win::POINT clientPoint) {
  // A user can drop only on a window the desktop offers drops to.
  if (!Exists(hwnd) || !Window(hwnd).acceptDrops) return false;
  return win::ReportDrop(hwnd, paths, clientPoint);
}

bool HeadlessServer::ChooseMenuItem(const std::string& caption) { return ChooseSubmenuItem({}, caption); }

bool HeadlessServer::ChooseSubmenuItem(const std::vector<std::string>& submenus, const std::string& caption) {
  if (!menu_) return false;
  // The copy keeps the entries alive for the search below. The menu is closed before the choice is
  // reported, so a popup that a handler opens in response is not wiped afterwards.
  const ShownMenu menu = *menu_;
  menu_.reset();
  const std::vector<win::MenuEntry>* entries = &menu.entries;
  for (const std::string& name : submenus) {
    // Each step needs an enabled entry that has children; an entry with the same caption that
    // lacks either is passed over.
    auto it = std::find_if(entries->begin(), entries->end(), [&](const win::MenuEntry& e) {
      return e.caption == name && e.enabled && !e.children.empty();
    });
    if (it == entries->end()) return false;
    entries = &it->children;
  }
  for (const auto& e : *entries) {
    if (e.caption == caption && e.enabled && e.children.empty()) {
      win::ReportMenuChoice(menu.owner, e.id);
      return true;
    }
  }
  return false;
}

// Disabled entries are found too, so a test can inspect them. The pointer refers into menu_ and is
// dead once the menu closes or another replaces it. An empty path gives null.
const win::MenuEntry* HeadlessServer::MenuEntry(const std::vector<std::string>& path) const {
  if (!menu_) return nullptr;
  const std::vector<win::MenuEntry>* entries = &menu_->entries;
  const win::MenuEntry* found = nullptr;
  for (const std::string& name : path) {
    auto it = std::find_if(entries->begin(), entries->end(),
                           [&](const win::MenuEntry& e) { return e.caption == name; });
    if (it == entries->end()) return nullptr;
    found = &*it;
    entries = &it->children;
  }
  return found;
}

int HeadlessServer::ProcessMessages() {
  int n = 0;
  win::MSG msg;
  // The queue is read afresh on each turn, so messages posted by a handler are dispatched in this
  // same call. A quit request is not counted, and the loop leaves whatever is queued behind it.
  while (win::PeekMessage(&msg, true)) {
    if (msg.message == win::WM_QUIT) {
      quit_ = true;
      break;
    }
    win::DispatchMessage(msg);
    ++n;
  }
  return n;
}

// ---- what a user sees

const win::WindowInfo& HeadlessServer::Window(HWND hwnd) const {
  const auto it = windows_.find(hwnd);
  if (it == windows_.end()) throw std::out_of_range("no window " + std::to_string(hwnd));
  return it->second;
}

// Looks up with find, not operator[], so a change announced for an unknown window throws instead
// of creating an empty record.
win::WindowInfo& HeadlessServer::Mutable(HWND hwnd) {
  const auto it = windows_.find(hwnd);
  if (it == windows_.end()) throw std::out_of_range("no window " + std::to_string(hwnd));
  return it->second;
}

// Walks up the parents until handle 0, which ends the chain; a parent without a record counts as
// hidden.
bool HeadlessServer::Shown(HWND hwnd) const {
  while (hwnd != 0) {
    const auto it = windows_.find(hwnd);
    if (it == windows_.end() || !it->second.visible) return false;
    hwnd = it->second.parent;
  }
  return true;
}

std::vector<HWND> HeadlessServer::TopLevels(win::WindowClass windowClass) const {
  std::vector<HWND> out;
  // The map is ordered by handle, which is creation order as long as handles grow.
  for (const auto& [h, w] : windows_) {
    if (w.parent == 0 && w.windowClass == windowClass) out.push_back(h);
  }
  return out;
}

std::vector<HWND> HeadlessServer::Children(HWND parent) const {
  std::vector<HWND> out;
  for (const auto& [h, w] : windows_) {
    // Parent 0 marks a top-level window, so asking for the children of 0 gives none, not every
    // top-level window.
    if (w.parent == parent && parent != 0) out.push_back(h);
  }
  return out;
}

HWND HeadlessServer::ChildByText(HWND parent, const std::string& text) const {
  for (const HWND h : Children(parent)) {
    if (windows_.at(h).text == text) return h;
  }
  return 0;
}

void HeadlessServer::Note(const char* call, HWND hwnd) {
  log_.push_back(std::string(call) + " " + std::to_string(hwnd));
}

// ---- WindowServer

void HeadlessServer::WindowCreated(const win::WindowInfo& info) {
  win::WindowInfo& shown = windows_[info.handle] = info;
  // A tip not set shows the entry's own text.
  for (std::size_t i = 0; i < shown.tips.size(); ++i) {
    if (shown.tips[i].empty()) shown.tips[i] = shown.items[i];
  }
  Note("created", info.handle);
}

void HeadlessServer::WindowDestroyed(HWND hwnd) {
  windows_.erase(hwnd);
  // Timer keys sort by window, then id, so a window's timers are adjacent. With (3,7), (4,1),
  // (4,9) and (5,2), destroying window 4 starts at (4,1) and stops at (5,2).
  for (auto it = timers_.lower_bound({hwnd, 0}); it != timers_.end() && it->first.first == hwnd;)
    it = timers_.erase(it);
  if (menu_ && menu_->owner == hwnd) menu_.reset();
  if (focus_ == hwnd) focus_ = 0;
  if (foreground_ == hwnd) foreground_ = 0;
  Note("destroyed", hwnd);
}

void HeadlessServer::TextChanged(HWND hwnd, const std::string& text) {
  Mutable(hwnd).text = text;
  Note("text", hwnd);
}

void HeadlessServer::BoundsChanged(HWND hwnd, const win::RECT& bounds) {
  Mutable(hwnd).bounds = bounds;
  Note("bounds", hwnd);
}

void HeadlessServer::ShowStateChanged(HWND hwnd, bool visible, int showState) {
  auto& w = Mutable(hwnd);
  w.visible = visible;
  w.showState = showState;
  Note(visible ? "shown" : "hidden", hwnd);
}

void HeadlessServer::AcceptDropsChanged(HWND hwnd, bool accept) {
  Mutable(hwnd).acceptDrops = accept;
  Note("accept-drops", hwnd);
}

// Not noted in the log, like the focus, list, track bar and timer changes below.
void HeadlessServer::FontChanged(HWND hwnd, const win::FontSpec& font) { Mutable(hwnd).font = font; }

void HeadlessServer::EnabledChanged(HWND hwnd, bool enabled) { Mutable(hwnd).enabled = enabled; }

void HeadlessServer::FocusChanged(HWND hwnd) { focus_ = hwnd; }

void HeadlessServer::BringToFront(HWND hwnd) {
  foreground_ = hwnd;
  Note("front", hwnd);
}

// A list box's changes are read from its record (the entry at the index that
// changed, and the selection as it is now): the server has no index rules of
// its own.
void HeadlessServer::ListInserted(HWND hwnd, int index, const std::string& /*item*/) {
  auto& w = Mutable(hwnd);
  // The model's record must already hold the new entry, as it is read back at this index. Items
  // and tips are inserted at the same place so that they stay paired: inserting at 1 into a, c
  // gives a, new, c.
  w.items.insert(w.items.begin() + index, win::ListBoxGetItem(hwnd, index));
  w.tips.insert(w.tips.begin() + index, win::ListBoxGetTip(hwnd, index));
  w.selected = win::ListBoxGetSelection(hwnd);
}

void HeadlessServer::ListDeleted(HWND hwnd, int index) {
  auto& w = Mutable(hwnd);
  w.items.erase(w.items.begin() + index);
  w.tips.erase(w.tips.begin() + index);
  // Read again because removing an entry can shift or clear the selection.
  w.selected = win::ListBoxGetSelection(hwnd);
}

void HeadlessServer::ListChanged(HWND hwnd, int index, const std::string& /*item*/) {
  // An index outside the list throws; -1 becomes a huge size_t and throws too.
  Mutable(hwnd).items.at(static_cast<std::size_t>(index)) = win::ListBoxGetItem(hwnd, index);
}

void HeadlessServer::ListCleared(HWND hwnd) {
  auto& w = Mutable(hwnd);
  w.items.clear();
  w.tips.clear();
  w.selected = win::ListBoxGetSelection(hwnd);
}

void HeadlessServer::ListSelectionChanged(HWND hwnd, int /*index*/) {
  Mutable(hwnd).selected = win::ListBoxGetSelection(hwnd);
}

void HeadlessServer::TrackBarChanged(HWND hwnd, int minimum, int maximum, int position) {
  auto& w = Mutable(hwnd);
  w.rangeMin = minimum;
  w.rangeMax = maximum;
  w.position = position;
}

// Setting the same window and id again replaces the period, so the timer still comes due once per
// pass.
void HeadlessServer::TimerSet(HWND hwnd, win::UINT id, win::UINT elapseMs) { timers_[{hwnd, id}] = elapseMs; }

void HeadlessServer::TimerKilled(HWND hwnd, win::UINT id) { timers_.erase({hwnd, id}); }

void HeadlessServer::ListTipChanged(HWND hwnd, int index, const std::string& /*tip*/) {
  Mutable(hwnd).tips.at(static_cast<std::size_t>(index)) = win::ListBoxGetTip(hwnd, index);
}

void HeadlessServer::PopupMenu(HWND owner, const std::vector<win::MenuEntry>& entries,
                               win::POINT screenPoint) {
  // Replaces any menu still open and returns without waiting; the choice is reported later by
  // ChooseSubmenuItem.
  menu_ = ShownMenu{owner, entries, screenPoint};
  Note("popup", owner);
}

bool HeadlessServer::OpenFileDialog(HWND owner, const win::OpenFileRequest& request, std::string& path) {
  // Recorded before the answer is looked at, so cancelled dialogs are listed too. On cancel, path
  // is left untouched; an answer is not used up and serves later dialogs as well.
  fileDialogs_.push_back(ShownFileDialog{owner, request});
  Note("file-dialog", owner);
  if (!fileAnswer_) return false;
  path = *fileAnswer_;
  return true;
}

bool HeadlessServer::SaveFileDialog(HWND owner, const win::SaveFileRequest& request, std::string& path) {
  saveDialogs_.push_back(ShownSaveDialog{owner, request});
  Note("save-dialog", owner);
  if (!saveAnswer_) return false;
  path = *saveAnswer_;
  return true;
}

int HeadlessServer::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                               win::UINT type) {
  boxes_.push_back(ShownBox{owner, text, caption, type});
  Note("message-box", owner);
  // The answer is returned as set, without checking it against the buttons that type asks for.
  return answer_;
}

bool HeadlessServer::OpenUrl(const std::string& url) {
  urls_.push_back(url);
  return openUrlOk_;
}

void HeadlessServer::ProcessEvents(bool wait) {
  if (!wait) return;
  std::unique_lock lock(wakeMutex_);
  // The flag makes a WakeUp that came before the wait count, and keeps a spurious wake-up from
  // ending it. Several WakeUp calls before one wait merge into a single wake.
  wakeSignal_.wait(lock, [this] { return woken_; });
  woken_ = false;
}

void HeadlessServer::WakeUp() {
  {
    std::lock_guard lock(wakeMutex_);
    // Set under the mutex; otherwise the waiter could test the flag, miss this change and fall
    // asleep after the notification.
    woken_ = true;
  }
  wakeSignal_.notify_all();
}

}  // namespace headless
