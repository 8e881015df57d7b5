#include "platform/vcl/Forms.h"

#include <algorithm>

#include "platform/vcl/Application.h"

namespace vcl {

TScreen* Screen = new TScreen();

int TScreen::Width() const {
  const win::RECT r = win::GetScreenRect();
  return win::RectWidth(r);
}

int TScreen::Height() const {
  const win::RECT r = win::GetScreenRect();
  return win::RectHeight(r);
}

namespace {

win::DWORD FrameStyle(TFormBorderStyle border) {
  switch (border) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME;
    case bsSingle:
    case bsDialog:
    case bsToolWindow: return win::WS_CAPTION | win::WS_SYSMENU;
  }
  return 0;
}

}  // namespace

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  width_ = 320;
  height_ = 240;
  Screen->forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
  if (onDestroy_) {
    try {
      onDestroy_(this);
    } catch (...) {
      Application->HandleException(this);
    }
  }
  // The window goes first, while the components (hooks among them) still
  // exist; then the components, while this form's own parts still exist.
  DestroyHandle();
  DestroyComponents();
  auto& forms = Screen->forms_;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  RecreateWnd();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  RecreateWnd();
}

void TCustomForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  if (HandleAllocated() && visible_) win::ShowWindow(handle_, ShowCommand());
}

int TCustomForm::ShowCommand() const {
  switch (windowState_) {
    case wsMinimized: return win::SW_SHOWMINIMIZED;
    case wsMaximized: return win::SW_SHOWMAXIMIZED;
    case wsNormal: break;
  }
  return win::SW_SHOWNORMAL;
}

int TCustomForm::ClientWidth() const {
  const win::RECT in = win::FrameInsets(FrameStyle(borderStyle_), 0);
  return width_ - in.left - in.right;
}

int TCustomForm::ClientHeight() const {
  const win::RECT in = win::FrameInsets(FrameStyle(borderStyle_), 0);
  return height_ - in.top - in.bottom;
}

void TCustomForm::SetClientWidth(int width) {
  const win::RECT in = win::FrameInsets(FrameStyle(borderStyle_), 0);
  SetWidth(width + in.left + in.right);
}

void TCustomForm::SetClientHeight(int height) {
  const win::RECT in = win::FrameInsets(FrameStyle(borderStyle_), 0);
  SetHeight(height + in.top + in.bottom);
}

void TCustomForm::CreateParams(win::CreateParams& params) {
  TWinControl::CreateParams(params);
  params.windowClass = win::WindowClass::Form;
  params.parent = 0;
  params.style = FrameStyle(borderStyle_);
  if (borderStyle_ == bsSizeable || borderStyle_ == bsSingle) {
    params.style |= win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
  }
  if (borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin) params.exStyle |= win::WS_EX_TOOLWINDOW;
  if (formStyle_ == fsStayOnTop) params.exStyle |= win::WS_EX_TOPMOST;
  // A re-created window starts at its predecessor's restored rectangle (the
  // bounds held now are the maximized ones when it was maximized).
  if (keptPlacement_) params.bounds = keptPlacement_->rcNormalPosition;
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (handle_ != 0 && keptPlacement_) {
    win::WINDOWPLACEMENT wp = *keptPlacement_;
    wp.flags = win::WPF_SETMINPOSITION;
    wp.showCmd = win::SW_HIDE;
    win::SetWindowPlacement(handle_, &wp);
  }
  keptPlacement_.reset();
  if (handle_ != 0 && visible_) win::ShowWindow(handle_, ShowCommand());
}

void TCustomForm::DestroyHandle() {
  if (handle_ != 0) {
    win::WINDOWPLACEMENT wp;
    if (win::GetWindowPlacement(handle_, &wp)) keptPlacement_ = wp;
  }
  TWinControl::DestroyHandle();
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
  // Bounds set while there is no window are the next window's own.
  if (!HandleAllocated()) keptPlacement_.reset();
  TWinControl::SetBounds(left, top, width, height);
}

void TCustomForm::SetVisible(bool visible) {
  if (visible == visible_ && (!visible || HandleAllocated())) return;
  if (!visible) {
    visible_ = false;
    if (HandleAllocated()) win::ShowWindow(handle_, win::SW_HIDE);
    if (onHide_) onHide_(this);
    return;
  }
  if (position_ == poScreenCenter) {
    // Centred the first time only; afterwards the form stays where it was.
    const int left = std::max(0, (Screen->Width() - width_) / 2);
    const int top = std::max(0, (Screen->Height() - height_) / 2);
    SetBounds(left, top, width_, height_);
    position_ = poDesigned;
  }
  visible_ = true;
  if (!HandleAllocated()) {
    HandleNeeded();  // shows the new window
  } else {
    win::ShowWindow(handle_, ShowCommand());
  }
  if (this == Application->MainForm() && windowState_ == wsMinimized) Application->Minimize();
  if (onShow_) onShow_(this);
}

void TCustomForm::Show() {
  const bool wasShown = HandleAllocated() && win::IsWindowVisible(handle_);
  SetVisible(true);
  if (!HandleAllocated()) return;
  // A window the user minimized comes back when it is shown again. (A form
  // shown for the first time keeps the state it was given.)
  if (wasShown) {
    if (this == Application->MainForm() && Application->Minimized()) {
      Application->Restore();
    } else if (win::IsIconic(handle_)) {
      win::ShowWindow(handle_, win::SW_RESTORE);
    }
  }
  win::SetForegroundWindow(handle_);
}

void TCustomForm::Close() {
  if (this == Application->MainForm()) {
    Application->Terminate();
  } else {
    Hide();
  }
}

void TCustomForm::DoCreate() {
  if (!onCreate_) return;
  // As the class library does: an error of OnCreate is reported and the form
  // is made all the same.
  try {
    onCreate_(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

void TCustomForm::WndProc(win::TMessage& message) {
  switch (message.Msg) {
    case win::WM_CLOSE: Close(); return;
    case win::WM_SYSCOMMAND: {
      const win::WPARAM command = message.WParam & 0xFFF0;
      // The main form is minimized through the application's window, which
      // is what the desktop shows as minimized; the form's own window stays.
      if (this == Application->MainForm()) {
        if (command == win::SC_MINIMIZE) {
          Application->Minimize();
          return;
        }
        if (command == win::SC_RESTORE && Application->Minimized()) {
          Application->Restore();
          return;
        }
      }
      break;
    }
    case win::WM_SIZE:
      // A hidden form keeps the state it was given until it is shown.
      if (!HandleAllocated() || !win::IsWindowVisible(handle_)) break;
      if (message.WParam == win::SIZE_MAXIMIZED) {
        windowState_ = wsMaximized;
      } else if (message.WParam == win::SIZE_MINIMIZED) {
        windowState_ = wsMinimized;
      } else if (!win::IsIconic(handle_) && !win::IsZoomed(handle_)) {
        windowState_ = wsNormal;
      }
      break;
    default: break;
  }
  TWinControl::WndProc(message);
}

}  // namespace vcl
