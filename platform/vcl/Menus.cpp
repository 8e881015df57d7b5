/*
 * Turns a tree of TMenuItem objects into a popup menu and brings the user's choice back to the
 * chosen item. Every item enters a shared map under its own command number when it is made and
 * leaves it when destroyed. Popup copies the tree into plain entries for the window layer, and the
 * hidden window's procedure looks the returned number up in the map.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/Application.h"

namespace vcl {

namespace {

// Allocated once and never freed, so items destroyed late in the program's exit can still erase
// themselves.
std::unordered_map<win::UINT, TMenuItem*>& Commands() {
  static auto* commands = new std::unordered_map<win::UINT, TMenuItem*>;
  return *commands;
}

win::UINT g_nextCommand = 100;
win::HWND g_popupList = 0;

// The popup list window's procedure: a menu choice raises the item's click.
void PopupListProc(win::TMessage& message) {
  // A zero LParam marks a menu choice; a control's notification carries its window handle there.
  if (message.Msg == win::WM_COMMAND && message.LParam == 0) {
    const auto it = Commands().find(win::LOWORD(message.WParam));
    if (it != Commands().end()) {
      TMenuItem* item = it->second;
      try {
        item->Click();
      } catch (...) {
        Application->HandleException(item);
      }
      return;
    }
  }
  message.Result = win::DefWindowProc(g_popupList, message.Msg, message.WParam, message.LParam);
}

}  // namespace

win::HWND PopupListWindow() {
  if (g_popupList == 0 || !win::IsWindow(g_popupList)) g_popupList = win::AllocateHWnd(PopupListProc);
  return g_popupList;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(g_nextCommand++) {
  Commands()[command_] = this;
}

// Child items are only unlinked, not deleted: their owner component does that.
TMenuItem::~TMenuItem() {
  Commands().erase(command_);
  if (parent_ != nullptr) parent_->Remove(this);
  for (TMenuItem* item : items_) item->parent_ = nullptr;
}

void TMenuItem::Add(TMenuItem* item) {
  if (item == nullptr || item == this) return;
  // An item has one parent at most, so adding it again moves it to the end.
  if (item->parent_ != nullptr) item->parent_->Remove(item);
  item->parent_ = this;
  items_.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  if (item->parent_ == this) item->parent_ = nullptr;
}

void TMenuItem::Click() {
  if (onClick_) onClick_(this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {}

namespace {

std::vector<win::MenuEntry> EntriesOf(const TMenuItem& parent) {
  std::vector<win::MenuEntry> entries;
  for (int i = 0; i < parent.Count(); ++i) {
    const TMenuItem* item = parent.Items(i);
    entries.push_back(win::MenuEntry{item->Command(), item->Caption(), item->Checked(), item->Enabled(),
                                     EntriesOf(*item), item->RadioItem()});
  }
  return entries;
}

}  // namespace

void TPopupMenu::Popup(int x, int y) {
  // The handler must run first, because EntriesOf takes a copy that later changes would not reach.
  if (onPopup_) onPopup_(this);
  win::TrackPopupMenu(EntriesOf(*items_), win::POINT{x, y}, PopupListWindow());
}

}  // namespace vcl
