/*
 * Implements the button, label, list box and memo on top of TWinControl. Each names its window
 * class and styles in CreateParams, and all but the label react to the window's notifications in
 * CommandNotify. Properties that are window styles take effect by re-creating the window. The list
 * box hands its entries to a new window in InitializeWindow and takes them back in WndProc when
 * the window goes. The memo keeps a copy of its text and a cache of split lines, which every
 * change of the text must invalidate.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Exception.h"

namespace vcl {

// -------------------------------------------------------------------- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  width_ = 75;
  height_ = 25;
}

void TButton::CreateParams(win::CreateParams& params) {
  // The base fills the record first, so that the window class set afterwards stands.
  TWinControl::CreateParams(params);
  params.windowClass = win::WindowClass::Button;
}

void TButton::CommandNotify(win::WORD code) {
  if (code == win::BN_CLICKED) Click();
}

// --------------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
  width_ = 65;
  height_ = 17;
}

void TLabel::SetAlignment(TAlignment v) {
  // The alignment is a style read in CreateParams, so a change needs a new window; an equal value
  // is spared that.
  if (v == alignment_) return;
  alignment_ = v;
  RecreateWnd();
}

void TLabel::CreateParams(win::CreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = win::WindowClass::Static;
  if (alignment_ == taCenter) params.style |= win::SS_CENTER;
  if (alignment_ == taRightJustify) params.style |= win::SS_RIGHT;
}

// ------------------------------------------------------------------- TListBox

// The list box's entries as TStrings. While the control has a window, the
// window's record holds the entries and the selection and every call goes
// there; before the window is made, and while it is re-created, the control
// keeps them itself (entries_, itemIndex_) under the same index rules.
class TListBox::Strings : public TStrings {
 public:
  explicit Strings(TListBox* box) : box_(box) {}
  int Count() const override {
    if (box_->HandleAllocated()) return win::ListBoxCount(box_->handle_);
    return static_cast<int>(box_->entries_.size());
  }
  std::string Get(int index) const override {
    CheckIndex(index, Count());
    if (box_->HandleAllocated()) return win::ListBoxGetItem(box_->handle_, index);
    return box_->entries_[static_cast<std::size_t>(index)];
  }
  void Put(int index, const std::string& s) override {
    CheckIndex(index, Count());
    if (box_->HandleAllocated()) {
      win::ListBoxSetItem(box_->handle_, index, s);
    } else {
      const auto at = static_cast<std::size_t>(index);
      // Only a different text drops the tip; putting the same text again keeps it.
      if (box_->entries_[at] != s) box_->tips_[at].clear();
      box_->entries_[at] = s;
    }
  }
  void Insert(int index, const std::string& s) override {
    // The limit is one above Count() so that an insert may also append: with 3 entries, index 3 is
    // allowed here but not in Put or Delete.
    CheckIndex(index, Count() + 1);
    if (box_->HandleAllocated()) {
      win::ListBoxInsert(box_->handle_, index, s);
      return;
    }
    box_->entries_.insert(box_->entries_.begin() + index, s);
    // tips_ grows and shrinks in step with entries_, because the two are matched by index alone.
    box_->tips_.insert(box_->tips_.begin() + index, std::string());
    box_->itemIndex_ = win::SelectionAfterInsert(box_->itemIndex_, index);
  }
  void Delete(int index) override {
    CheckIndex(index, Count());
    if (box_->HandleAllocated()) {
      win::ListBoxDelete(box_->handle_, index);
      return;
    }
    box_->entries_.erase(box_->entries_.begin() + index);
    box_->tips_.erase(box_->tips_.begin() + index);
    box_->itemIndex_ = win::SelectionAfterDelete(box_->itemIndex_, index);
  }
  void Clear() override {
    if (box_->HandleAllocated()) {
      win::ListBoxClear(box_->handle_);
      return;
    }
    box_->entries_.clear();
    box_->tips_.clear();
    box_->itemIndex_ = -1;
  }

 private:
  TListBox* box_;
};

TListBox::TListBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<Strings>(this)) {
  width_ = 121;
  height_ = 97;
}

// The window is destroyed here rather than left to the base class, while WM_DESTROY can still
// reach this class's WndProc and the members it fills still exist.
TListBox::~TListBox() { DestroyHandle(); }

TStrings* TListBox::Items() const { return items_.get(); }

int TListBox::ItemIndex() const { return handle_ != 0 ? win::ListBoxGetSelection(handle_) : itemIndex_; }

void TListBox::SetItemIndex(int index) {
  if (handle_ != 0) {
    win::ListBoxSetSelection(handle_, index);  // refuses an index outside the list
    return;
  }
  // -1 passes as "no selection"; with 3 entries, -1 to 2 are taken and anything else is silently
  // ignored.
  if (index != -1 && (index < 0 || index >= static_cast<int>(entries_.size()))) return;
  itemIndex_ = index;
}

namespace {
void CheckEntry(int index, int count) {
  if (index < 0 || index >= count) throw EListError(FormatMessage(msg::ListIndexError, index));
}
}  // namespace

std::string TListBox::ItemTip(int index) const {
  CheckEntry(index, items_->Count());
  if (handle_ != 0) return win::ListBoxGetTip(handle_, index);
  const auto at = static_cast<std::size_t>(index);
  // An empty tip stands for the entry's own text, so the default follows the entry without being
  // stored.
  return tips_[at].empty() ? entries_[at] : tips_[at];
}

void TListBox::SetItemTip(int index, const std::string& tip) {
  CheckEntry(index, items_->Count());
  if (handle_ != 0) {
    win::ListBoxSetTip(handle_, index, tip);
    return;
  }
  tips_[static_cast<std::size_t>(index)] = tip;
}

void TListBox::CreateParams(win::CreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = win::WindowClass::ListBox;
  params.style |= win::WS_VSCROLL;
  params.itemHeight = itemHeight_;
}

void TListBox::InitializeWindow() {
  // The buffer goes into the new window, which holds the state from now on.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Index i equals the number of entries already inserted, so each one is appended and the order
    // is kept.
    win::ListBoxInsert(handle_, static_cast<int>(i), entries_[i]);
    if (!tips_[i].empty()) win::ListBoxSetTip(handle_, static_cast<int>(i), tips_[i]);
  }
  // The selection comes last, since an index is refused until its entry exists.
  win::ListBoxSetSelection(handle_, itemIndex_);
  // From here on the buffer stays empty until WM_DESTROY refills it, so the entries have a single
  // holder at any time.
  entries_.clear();
  tips_.clear();
  itemIndex_ = -1;
}

void TListBox::WndProc(win::TMessage& message) {
  if (message.Msg == win::WM_DESTROY && handle_ != 0) {
    // The window goes (a re-creation, or the end): its state comes back into
    // the buffer while the record still exists.
    win::WindowInfo info;
    // If the record cannot be read, the buffer stays as InitializeWindow left it: no entries and
    // no selection.
    if (win::GetWindowInfo(handle_, &info)) {
      entries_ = std::move(info.items);
      tips_ = std::move(info.tips);
      itemIndex_ = info.selected;
    }
  }
  // The base class sees the message only after the state is saved, as handle_ is needed for that.
  TWinControl::WndProc(message);
}

void TListBox::CommandNotify(win::WORD code) {
  if (code == win::LBN_SELCHANGE) Click();
}

// ---------------------------------------------------------------------- TMemo

namespace {

// Turns CR LF and lone CR into LF in one pass: "a\r\nb\rc" becomes "a\nb\nc".
std::string NormalizeBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // The LF of a CR LF pair is skipped, or the pair would count as two breaks.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The lines of a text: split at "\n"; a final "\n" ends the last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Empty text gives no lines. For "a\n" start reaches the size after the first line and the loop
  // ends, while "a\n\nb" gives "a", "" and "b".
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Puts breaks between lines only, none after the last: "a" and "b" give "a\nb", and an empty list
// gives "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace

// The memo's lines as TStrings, read from and written to the memo's text.
// The lines are split once per change of the text, so reading them one by one
// stays linear.
class TMemo::Strings : public TStrings {
 public:
  explicit Strings(TMemo* memo) : memo_(memo) {}
  int Count() const override { return static_cast<int>(Lines().size()); }
  std::string Get(int index) const override {
    CheckIndex(index, Count());
    return Lines()[static_cast<std::size_t>(index)];
  }
  void Put(int index, const std::string& s) override {
    CheckIndex(index, Count());
    // Works on a copy, because SetText may raise and the cache must then still match the old text.
    // A break inside s is not escaped, so "x\ny" reads back as two lines.
    auto lines = Lines();
    lines[static_cast<std::size_t>(index)] = s;
    memo_->SetText(JoinLines(lines));
  }
  void Insert(int index, const std::string& s) override {
    CheckIndex(index, Count() + 1);
    auto lines = Lines();
    lines.insert(lines.begin() + index, s);
    memo_->SetText(JoinLines(lines));
  }
  void Delete(int index) override {
    CheckIndex(index, Count());
    auto lines = Lines();
    lines.erase(lines.begin() + index);
    memo_->SetText(JoinLines(lines));
  }
  void Clear() override { memo_->SetText(""); }
  // The text changed: split it again when the lines are read next.
  void Invalidate() { valid_ = false; }

 private:
  // Splits the text only if it changed since the last read. The reference points into the cache
  // and its contents change at the next split, so callers that edit copy it first.
  const std::vector<std::string>& Lines() const {
    if (!valid_) {
      cache_ = SplitLines(memo_->Text());
      valid_ = true;
    }
    return cache_;
  }

  TMemo* memo_;
  mutable std::vector<std::string> cache_;
  mutable bool valid_ = false;
};

TMemo::TMemo(TComponent* owner) : TWinControl(owner), lines_(std::make_unique<Strings>(this)) {
  width_ = 185;
  height_ = 89;
}

// As in the list box, the window goes while lines_ and the overrides of this class are still there
// for any message it sends.
TMemo::~TMemo() { DestroyHandle(); }

TStrings* TMemo::Lines() const { return lines_.get(); }

// The window's text is the current one while there is a window; text_ serves when there is none.
std::string TMemo::Text() const {
  if (handle_ != 0) return win::GetWindowText(handle_);
  return text_;
}

void TMemo::SetText(const std::string& text) {
  std::string normalized = NormalizeBreaks(text);
  // The limit applies after normalizing, so a CR LF counts as one byte. Both checks come before
  // text_ is assigned, so a refused text leaves the old text and the cached lines in place.
  if (normalized.size() > win::kMemoTextLimit) throw EOutOfResources(msg::MemoTooLarge);
  if (handle_ != 0 && !win::SetWindowText(handle_, normalized)) throw EOutOfResources(msg::MemoTooLarge);
  text_ = std::move(normalized);
  lines_->Invalidate();
}

void TMemo::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  // Set before RecreateWnd, since CreateParams reads the field to choose the new window's styles;
  // the two setters below follow the same order.
  wordWrap_ = v;
  RecreateWnd();
}

void TMemo::SetScrollBars(TScrollStyle v) {
  if (v == scrollBars_) return;
  scrollBars_ = v;
  RecreateWnd();
}

void TMemo::SetReadOnly(bool v) {
  if (v == readOnly_) return;
  readOnly_ = v;
  RecreateWnd();
}

void TMemo::CreateParams(win::CreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = win::WindowClass::Memo;
  params.style |= win::ES_MULTILINE;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.style |= win::WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.style |= win::WS_HSCROLL;
  // Wrapping is the absence of this style: with it, long lines scroll sideways instead.
  if (!wordWrap_) params.style |= win::ES_AUTOHSCROLL;
  if (readOnly_) params.style |= win::ES_READONLY;
}

void TMemo::CommandNotify(win::WORD code) {
  if (code != win::EN_CHANGE) return;
  // The copy is refreshed and the cache invalidated before OnChange, so that a handler reading
  // Lines() gets the edited text.
  text_ = win::GetWindowText(handle_);
  lines_->Invalidate();
  if (onChange_) onChange_(this);
}

}  // namespace vcl
