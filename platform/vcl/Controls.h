// TControl and TWinControl: components that stand in a parent and, for a
// windowed control, own a window of the window model.
//
// A windowed control makes its window on first need of its handle (Handle(),
// HandleNeeded); the parent's window comes first. The window's class
// procedure is the control's own object instance, bound once for the
// control's life: whatever replaces it with SetWindowLong(GWL_WNDPROC) sits in
// front of it and reaches it through CallWindowProc. The instance hands each
// message to the virtual WndProc; an exception that leaves a handler is given
// to Application->HandleException and goes no further.
//
// RecreateWnd destroys the window (children first) and, when the control is
// showing, makes a new one at once: a new handle whose procedure is the class
// procedure only, as on the target platform.
//
// Properties keep their values while there is no window and are pushed to
// the window when one is made, so a control survives re-creation unchanged.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Component.h"
#include "platform/win/Window.h"

namespace vcl {

class TWinControl;
class TCustomForm;
class TPopupMenu;

// Modifier keys of a key event.
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1u << 0;
inline constexpr TShiftState ssAlt = 1u << 1;
inline constexpr TShiftState ssCtrl = 1u << 2;

using TNotifyEvent = std::function<void(TObject* sender)>;
// A handler may set `key` to 0 to keep the key from going further.
using TKeyEvent = std::function<void(TObject* sender, win::WORD& key, TShiftState shift)>;

enum class TFontPitch { fpDefault, fpFixed, fpVariable };
using enum TFontPitch;

// A font as a control asks for it. Height is the character height in pixels
// (positive, as the window server takes it).
struct TFont {
  std::string Name = "ＭＳ Ｐゴシック";
  int Height = 12;
  int Charset = win::DEFAULT_CHARSET;
  bool Bold = false;
  TFontPitch Pitch = fpDefault;

  // The font as the window model takes it.
  win::FontSpec ToFontSpec() const;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  // The client area's size: the outer size less the frame of a form.
  virtual int ClientWidth() const { return width_; }
  virtual int ClientHeight() const { return height_; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  // Visible, and every parent visible.
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);

  // The caption of a form or button, the text of a memo.
  const std::string& Caption() const { return text_; }
  void SetCaption(const std::string& text) { SetText(text); }
  virtual std::string Text() const { return text_; }
  virtual void SetText(const std::string& text);

  const TFont& Font() const { return font_; }
  virtual void SetFont(const TFont& font);

  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }
  const TNotifyEvent& OnResize() const { return onResize_; }
  void SetOnResize(TNotifyEvent e) { onResize_ = std::move(e); }

  // Raises OnClick.
  virtual void Click();

  // The menu shown when the user asks for the control's context menu (the
  // right button); nullptr: the control's standard one.
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

 protected:
  // Raises OnResize; called when the size changed, also by the window.
  virtual void Resize();
  friend class TWinControl;
  // Stores new bounds without telling the window (the window told us).
  void StoreBounds(int left, int top, int width, int height);

  TWinControl* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
  TFont font_;
  TNotifyEvent onClick_;
  TNotifyEvent onResize_;
  TPopupMenu* popupMenu_ = nullptr;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window, made on first need.
  win::HWND Handle();
  bool HandleAllocated() const { return handle_ != 0; }
  void HandleNeeded() { Handle(); }
  // Destroys the window and, when the control is showing, makes a new one.
  void RecreateWnd();

  // The class procedure of this control's windows (the same value for every
  // window it ever has).
  win::WNDPROC ClassWndProc() const { return objectInstance_; }

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetText(const std::string& text) override;
  void SetFont(const TFont& font) override;

  // Gives the control's window the focus (making the window if needed).
  void SetFocus();
  bool Focused() const;

  const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
  void SetOnKeyDown(TKeyEvent e) { onKeyDown_ = std::move(e); }
  const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
  void SetOnKeyUp(TKeyEvent e) { onKeyUp_ = std::move(e); }

  // Sends a message to the window's current procedure (making the window).
  win::LRESULT Perform(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

 protected:
  friend class TControl;

  // What the window is made with; a derived class fills in its class and
  // styles. The base sets the parent, text, bounds, font and procedure.
  virtual void CreateParams(win::CreateParams& params);
  // Makes the window and pushes the state a derived class keeps (items,
  // selection); the base then makes the windows of visible children.
  virtual void CreateWnd();
  // Called with the new window before the children's windows are made.
  virtual void InitializeWindow() {}
  // Destroys the children's windows, then this one.
  virtual void DestroyHandle();

  // Handles one message; the default ends in DefaultHandler.
  virtual void WndProc(win::TMessage& message);
  // The window's default processing: DefWindowProc.
  void DefaultHandler(win::TMessage& message);

  // A notification (WM_COMMAND code) sent to this control by the window
  // model through its parent.
  virtual void CommandNotify(win::WORD /*code*/) {}
  // A scroll notification (WM_HSCROLL code, TB_*) of this control, sent by
  // the window model through its parent.
  virtual void ScrollNotify(win::WORD /*code*/) {}

  // Key handling with the form's key preview first. True when the key was
  // consumed (set to 0 by a handler); the window then answers the key
  // message with 1, so that the window server gives the key to nothing else.
  bool DoKeyDown(win::WORD& key, TShiftState shift);
  bool DoKeyUp(win::WORD& key, TShiftState shift);
  virtual void KeyDown(win::WORD& key, TShiftState shift);
  virtual void KeyUp(win::WORD& key, TShiftState shift);

  // The control whose window is `hwnd`, among this one's children.
  TWinControl* FindChild(win::HWND hwnd) const;

  win::HWND handle_ = 0;
  bool creating_ = false;

 private:
  void MainWndProc(win::TMessage& message);
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  win::WNDPROC objectInstance_ = 0;
  std::vector<TControl*> controls_;
  TKeyEvent onKeyDown_;
  TKeyEvent onKeyUp_;
};

// The form on whose client area `control` stands (its top parent when that
// is a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);

// The modifier keys of the key being handled.
TShiftState KeyShiftState();

}  // namespace vcl
