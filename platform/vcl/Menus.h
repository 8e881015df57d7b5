// Popup menus. A TMenuItem is a component (owned by the form, like every
// component of its form data) that stands in the item tree of a menu; an
// item with items of its own opens them as its submenu. A TPopupMenu raises
// OnPopup, then shows its items at a screen point. The user's choice arrives as
// WM_COMMAND with the item's command number at the popup list's own hidden
// window, which raises the item's OnClick (an exception goes to
// Application->HandleException).
#pragma once

#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vcl {

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { caption_ = caption; }
  bool Checked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }
  // A radio item is one choice of the radio items beside it; Checked marks
  // the one chosen.
  bool RadioItem() const { return radio_; }
  void SetRadioItem(bool radio) { radio_ = radio; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }

  // The number that identifies the item in WM_COMMAND; unique in the run.
  win::UINT Command() const { return command_; }

  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }

  // Raises OnClick.
  virtual void Click();

 private:
  std::string caption_;
  bool checked_ = false;
  bool radio_ = false;
  bool enabled_ = true;
  TNotifyEvent onClick_;
  win::UINT command_ = 0;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);

  // The root of the item tree (owned by the popup menu).
  TMenuItem* Items() const { return items_; }
  // Raised by Popup before the items are shown, so that they can be brought
  // up to date.
  const TNotifyEvent& OnPopup() const { return onPopup_; }
  void SetOnPopup(TNotifyEvent e) { onPopup_ = std::move(e); }
  // Shows the items with the menu's top-left corner at this screen point.
  virtual void Popup(int x, int y);

 private:
  TMenuItem* items_;
  TNotifyEvent onPopup_;
};

// The hidden window that receives the popup menus' WM_COMMAND.
win::HWND PopupListWindow();

}  // namespace vcl
