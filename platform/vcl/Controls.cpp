/*
 * Keeps each control's properties in plain fields and mirrors them into a window while one exists.
 * Messages enter through the procedure bound in the TWinControl constructor, pass MainWndProc,
 * which catches exceptions, and reach the virtual WndProc, which routes child notifications, menus
 * and keys or falls back to DefaultHandler. CreateWnd makes windows parent first; DestroyHandle
 * takes them down children first. Both work around handle_, where zero means that there is no
 * window to push a property to.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cstdint>

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace vcl {

win::FontSpec TFont::ToFontSpec() const {
  win::FontSpec s;
  s.name = Name;
  s.height = Height;
  s.charset = Charset;
  s.bold = Bold;
  // Only a fixed pitch is passed on; fpDefault and fpVariable give the same result.
  s.fixedPitch = Pitch == fpFixed;
  return s;
}

// Maps each modifier to its own flag, so the ss values need not match the window model's; Shift
// with Ctrl gives 1 | 4 = 5.
TShiftState KeyShiftState() {
  const win::UINT m = win::GetKeyModifiers();
  TShiftState s = 0;
  if ((m & win::MOD_SHIFT_KEY) != 0) s |= ssShift;
  if ((m & win::MOD_ALT_KEY) != 0) s |= ssAlt;
  if ((m & win::MOD_CONTROL_KEY) != 0) s |= ssCtrl;
  return s;
}

TCustomForm* GetParentForm(TControl* control) {
  if (control == nullptr) return nullptr;
  while (control->Parent() != nullptr) control = control->Parent();
  // The cast gives nullptr when the topmost control is not a form. A form without a parent yields
  // itself, which the key handling has to allow for.
  return dynamic_cast<TCustomForm*>(control);
}

// ------------------------------------------------------------------ TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // By now the TWinControl part of a windowed control is gone, so the cast in RemoveControl fails
  // and the control is only taken off the list; ~TWinControl has already destroyed the window.
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Leaving the old parent destroys the window. parent_ must be set before InsertControl, which
  // may make the new window at once and reads parent_ for it.
  if (parent_ != nullptr) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_ != nullptr) parent_->InsertControl(this);
}

void TControl::StoreBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Compared before StoreBounds overwrites the old size: a pure move raises no Resize.
  const bool sized = width != width_ || height != height_;
  StoreBounds(left, top, width, height);
  if (sized && !InState(csLoading)) Resize();
}

void TControl::SetVisible(bool visible) { visible_ = visible; }

bool TControl::Showing() const { return visible_ && parent_ != nullptr && parent_->Showing(); }

void TControl::SetEnabled(bool enabled) { enabled_ = enabled; }

void TControl::SetText(const std::string& text) { text_ = text; }

void TControl::SetFont(const TFont& font) { font_ = font; }

void TControl::Click() {
  if (onClick_) onClick_(this);
}

void TControl::Resize() {
  if (onResize_) onResize_(this);
}

// --------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  objectInstance_ = win::MakeWindowProc([this](win::HWND hwnd, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    // Taken at WM_CREATE, before CreateWindow has returned, so that code handling the creation
    // messages already finds the handle.
    if (msg == win::WM_CREATE && handle_ == 0) handle_ = hwnd;
    win::TMessage message{msg, w, l, 0};
    MainWndProc(message);
    // Cleared only after the last message has been handled, because DefaultHandler still needs the
    // handle.
    if (msg == win::WM_NCDESTROY && hwnd == handle_) handle_ = 0;
    return message.Result;
  });
}

TWinControl::~TWinControl() {
  // The window goes first, while its procedure still exists. Children are unlinked but not freed,
  // since that is their owner's task; clearing parent_ keeps their destructors from calling back
  // into this control.
  DestroyHandle();
  for (TControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
  win::FreeObjectInstance(objectInstance_);
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  auto* wc = dynamic_cast<TWinControl*>(control);
  if (wc != nullptr && handle_ != 0 && wc->visible_) wc->HandleNeeded();
}

void TWinControl::RemoveControl(TControl* control) {
  if (auto* wc = dynamic_cast<TWinControl*>(control)) wc->DestroyHandle();
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

win::HWND TWinControl::Handle() {
  // While creating_ is set, a nested call returns the handle as it stands, possibly 0, instead of
  // making a second window.
  if (handle_ == 0 && !creating_) CreateWnd();
  return handle_;
}

void TWinControl::CreateParams(win::CreateParams& params) {
  params.parent = 0;
  if (parent_ != nullptr) params.parent = parent_->Handle();
  params.text = text_;
  params.bounds = win::MakeRect(left_, top_, width_, height_);
  params.font = font_.ToFontSpec();
  params.proc = objectInstance_;
  if (parent_ != nullptr && visible_) params.style |= win::WS_VISIBLE;
}

void TWinControl::CreateWnd() {
  // Runs before creating_ is set: the parent's CreateWnd asks its visible children for their
  // windows, this one included, and that nested call must be able to succeed.
  if (parent_ != nullptr) parent_->HandleNeeded();
  if (handle_ != 0) return;  // the parent's window made this one already
  creating_ = true;
  win::CreateParams params;
  try {
    CreateParams(params);
  } catch (...) {
    // Left set, the flag would make every later Handle() return 0 without trying again.
    creating_ = false;
    throw;
  }
  const win::HWND hwnd = win::CreateWindow(params);
  creating_ = false;
  handle_ = hwnd;
  if (handle_ == 0) return;
  // CreateParams does not carry the enabled state, so a disabled control is told here.
  if (!enabled_) win::EnableWindow(handle_, win::FALSE);
  InitializeWindow();
  // Walks a copy, because making a window can run handlers that change controls_.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    auto* wc = dynamic_cast<TWinControl*>(c);
    if (wc != nullptr && wc->visible_) wc->HandleNeeded();
  }
}

void TWinControl::DestroyHandle() {
  if (handle_ == 0) return;
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (auto* wc = dynamic_cast<TWinControl*>(c)) wc->DestroyHandle();
  }
  const win::HWND hwnd = handle_;
  win::DestroyWindow(hwnd);
  // WM_NCDESTROY normally has cleared handle_ by now; this covers the case where it did not, and
  // the comparison leaves a different handle alone.
  if (handle_ == hwnd) handle_ = 0;
}

void TWinControl::RecreateWnd() {
  if (handle_ == 0) return;
  DestroyHandle();
  // A control that is not showing stays without a window until its handle is next needed.
  if (Showing()) HandleNeeded();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (handle_ != 0) {
    // The window answers with WM_MOVE / WM_SIZE, which store the bounds and
    // raise Resize.
    StoreBounds(left, top, width, height);
    win::MoveWindow(handle_, left, top, width, height);
    return;
  }
  TControl::SetBounds(left, top, width, height);
}

void TWinControl::SetVisible(bool visible) {
  visible_ = visible;
  if (handle_ != 0) {
    win::ShowWindow(handle_, visible ? win::SW_SHOW : win::SW_HIDE);
  } else if (visible && parent_ != nullptr && parent_->HandleAllocated()) {
    // CreateWnd passes over hidden children, so a child first shown later gets its window here.
    // visible_ is already true, which gives the window WS_VISIBLE.
    HandleNeeded();
  }
}

void TWinControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_ != 0) win::EnableWindow(handle_, enabled ? win::TRUE : win::FALSE);
}

void TWinControl::SetText(const std::string& text) {
  text_ = text;
  if (handle_ != 0) win::SetWindowText(handle_, text);
}

void TWinControl::SetFont(const TFont& font) {
  font_ = font;
  if (handle_ != 0) win::SetWindowFont(handle_, font.ToFontSpec());
}

void TWinControl::SetFocus() { win::SetFocus(Handle()); }

bool TWinControl::Focused() const { return handle_ != 0 && win::GetFocus() == handle_; }

win::LRESULT TWinControl::Perform(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
  return win::SendMessage(Handle(), msg, wParam, lParam);
}

TWinControl* TWinControl::FindChild(win::HWND hwnd) const {
  // Children without a window also hold 0 and would otherwise match.
  if (hwnd == 0) return nullptr;
  for (TControl* c : controls_) {
    auto* wc = dynamic_cast<TWinControl*>(c);
    if (wc != nullptr && wc->handle_ == hwnd) return wc;
  }
  return nullptr;
}

void TWinControl::MainWndProc(win::TMessage& message) {
  try {
    WndProc(message);
  } catch (...) {
    // message.Result keeps whatever WndProc had set before the exception, or the initial 0.
    Application->HandleException(this);
  }
}

void TWinControl::DefaultHandler(win::TMessage& message) {
  message.Result = win::DefWindowProc(handle_, message.Msg, message.WParam, message.LParam);
}

void TWinControl::WndProc(win::TMessage& message) {
  switch (message.Msg) {
    case win::WM_MOVE:
    case win::WM_SIZE: {
      win::RECT b;
      // The bounds are read back from the window rather than from the message, so one path serves
      // both moves and sizes.
      if (handle_ != 0 && win::GetWindowBounds(handle_, &b)) {
        // The model sends WM_SIZE only when the size or state changed, or at
        // the first show: every one of them is a resize for the handlers.
        StoreBounds(b.left, b.top, win::RectWidth(b), win::RectHeight(b));
        if (message.Msg == win::WM_SIZE && !InState(csLoading)) Resize();
      }
      return;
    }
    case win::WM_COMMAND:
      // LParam names the child's window and the high word of WParam holds the code. A notification
      // from an unknown window is dropped without default processing.
      if (TWinControl* child = FindChild(static_cast<win::HWND>(message.LParam))) {
        child->CommandNotify(win::HIWORD(message.WParam));
      }
      return;
    case win::WM_HSCROLL:
      if (TWinControl* child = FindChild(static_cast<win::HWND>(message.LParam))) {
        child->ScrollNotify(win::LOWORD(message.WParam));
      }
      return;
    case win::WM_CONTEXTMENU:
      // Only a request for this very window opens the menu; others get the default processing.
      if (popupMenu_ != nullptr && static_cast<win::HWND>(message.WParam) == handle_) {
        // Each coordinate is a signed 16-bit half of LParam: 0xFFF6 must become -10, not 65526,
        // for points left of or above the screen's origin.
        popupMenu_->Popup(static_cast<std::int16_t>(win::LOWORD(static_cast<win::WPARAM>(message.LParam))),
                          static_cast<std::int16_t>(win::HIWORD(static_cast<win::WPARAM>(message.LParam))));
        message.Result = 1;
        return;
      }
      break;
    case win::WM_KEYDOWN: {
      // Handlers change this copy; an unconsumed key reaches DefaultHandler with its original
      // WParam.
      win::WORD key = static_cast<win::WORD>(message.WParam);
      if (DoKeyDown(key, KeyShiftState())) {
        message.Result = 1;
        return;
      }
      break;
    }
    case win::WM_KEYUP: {
      win::WORD key = static_cast<win::WORD>(message.WParam);
      if (DoKeyUp(key, KeyShiftState())) {
        message.Result = 1;
        return;
      }
      break;
    }
    default: break;
  }
  DefaultHandler(message);
}

bool TWinControl::DoKeyDown(win::WORD& key, TShiftState shift) {
  TCustomForm* form = GetParentForm(this);
  // The test against this stops a form from previewing its own keys, which would recurse without
  // end. The key is shared by reference, so the control sees a change the form made.
  if (form != nullptr && form != this && form->KeyPreview() && form->DoKeyDown(key, shift)) return true;
  if (key != 0) KeyDown(key, shift);
  return key == 0;
}

// Follows the same order as DoKeyDown: form preview, then the control's own handler unless the key
// is already 0.
bool TWinControl::DoKeyUp(win::WORD& key, TShiftState shift) {
  TCustomForm* form = GetParentForm(this);
  if (form != nullptr && form != this && form->KeyPreview() && form->DoKeyUp(key, shift)) return true;
  if (key != 0) KeyUp(key, shift);
  return key == 0;
}

void TWinControl::KeyDown(win::WORD& key, TShiftState shift) {
  if (onKeyDown_) onKeyDown_(this, key, shift);
}

void TWinControl::KeyUp(win::WORD& key, TShiftState shift) {
  if (onKeyUp_) onKeyUp_(this, key, shift);
}

}  // namespace vcl
