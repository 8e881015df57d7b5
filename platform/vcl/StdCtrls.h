// The standard controls: push button, list box, memo and label.
//
// TListBox keeps a single selection. Its entries and selection live in its
// window's record while it has a window (see win::ListBoxInsert). Setting
// ItemIndex to -1 clears it; an
// index outside the list is refused and the selection kept. OnClick is raised
// only for a selection the user made (by mouse or keys), never for one set by
// the program.
//
// TMemo holds multi-line text that the user may edit; its text is never saved
// anywhere. Line breaks are kept as "\n" (CR LF and CR are turned into it).
// The memo holds at most win::kMemoTextLimit bytes (64 MiB); more raises
// EOutOfResources "文字列の大きさが ﾒﾓ の制限を越えました" and keeps the old text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Strings.h"

namespace vcl {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);

 protected:
  void CreateParams(win::CreateParams& params) override;
  void CommandNotify(win::WORD code) override;
};

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

  // The entries; every change reaches the window.
  TStrings* Items() const;
  int ItemIndex() const;
  // -1 clears the selection; an index outside 0..Count-1 is refused and the
  // selection stays as it was.
  void SetItemIndex(int index);
  // The tooltip of entry `index`: its own text until one is set ("" sets
  // that default again). A tip stays with its entry and goes when the entry
  // is given another text. An index outside the list raises EStringListError.
  std::string ItemTip(int index) const;
  // New after every change of the entries while the control has a window
  // (win::ListBoxEntriesVersion); 0 without one, when nothing is known.
  std::uint64_t EntriesVersion() const { return handle_ != 0 ? win::ListBoxEntriesVersion(handle_) : 0; }
  void SetItemTip(int index, const std::string& tip);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height) { itemHeight_ = height; }
  // The window servers show every change at once; nothing is left to paint.
  void Repaint() {}

 protected:
  void CreateParams(win::CreateParams& params) override;
  void InitializeWindow() override;
  void WndProc(win::TMessage& message) override;
  void CommandNotify(win::WORD code) override;

 private:
  class Strings;
  friend class Strings;
  // The entries and the selection while there is no window (its record holds
  // them while there is one).
  std::vector<std::string> entries_;
  std::vector<std::string> tips_;  // one per entry, "" for the entry's own text
  std::unique_ptr<Strings> items_;
  int itemIndex_ = -1;
  int itemHeight_ = 0;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

// A line of text the user cannot change. Here it is a window of its own (a
// static control), so that both window servers show it like any other
// control; its text is its caption.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);

 protected:
  void CreateParams(win::CreateParams& params) override;

 private:
  TAlignment alignment_ = taLeftJustify;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
using enum TScrollStyle;

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;

  // The lines of the text; every change reaches the window.
  TStrings* Lines() const;
  // The whole text (what the user sees, edits included).
  std::string Text() const override;
  // Replaces the whole text; raises EOutOfResources over the limit.
  void SetText(const std::string& text) override;

  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);

  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }

 protected:
  void CreateParams(win::CreateParams& params) override;
  void CommandNotify(win::WORD code) override;

 private:
  class Strings;
  std::unique_ptr<Strings> lines_;
  bool wordWrap_ = true;
  TScrollStyle scrollBars_ = ssNone;
  bool readOnly_ = false;
  TNotifyEvent onChange_;
};

}  // namespace vcl
