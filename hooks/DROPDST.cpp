/*
 * Turns file drops on the hooked window into handler calls. Registration belongs to one window, so
 * the setters, Loaded and HookChanged let the base class place the hook first and call
 * UpdateAccept after it. A drop then arrives in HookWndProc, which has DoFileDrop read it before
 * releasing the handle.
 */
#include "hooks/DROPDST.h"

#include <string>

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"

TDropDst::TDropDst(vcl::TComponent* AOwner) : TControlHook(AOwner) {}

void TDropDst::SetAcceptDrop(bool Value) {
  if (Value == FAcceptDrop) return;
  FAcceptDrop = Value;
  UpdateAccept();
}

void TDropDst::SetControl(vcl::TWinControl* Value) {
  TControlHook::SetControl(Value);
  // During loading this waits for Loaded, which registers after the hook is installed.
  if (!InState(vcl::csLoading)) UpdateAccept();
}

void TDropDst::SetTarget(THookTarget Value) {
  TControlHook::SetTarget(Value);
  if (!InState(vcl::csLoading)) UpdateAccept();
}

void TDropDst::Loaded() {
  TControlHook::Loaded();
  UpdateAccept();
}

void TDropDst::HookChanged(std::uint8_t Reason) {
  TControlHook::HookChanged(Reason);
  // A re-hook may have landed on a re-created window, which has no registration yet.
  UpdateAccept();
}

void TDropDst::UpdateAccept() {
  if (HookedWnd() != 0) win::DragAcceptFiles(HookedWnd(), FAcceptDrop ? win::TRUE : win::FALSE);
}

void TDropDst::HookWndProc(win::TMessage& Message) {
  if (Message.Msg != win::WM_DROPFILES) {
    TControlHook::HookWndProc(Message);
    return;
  }
  const auto H = static_cast<win::HDROP>(Message.WParam);
  try {
    DoFileDrop(H);
  } catch (...) {
    vcl::Application->HandleException(this);
  }
  win::DragFinish(H);
}

void TDropDst::DoFileDrop(win::HDROP H) {
  if (!FOnFileDrop) return;
  vcl::TStringList Files;
  const win::UINT N = win::DragQueryFile(H, 0xFFFFFFFFu, nullptr, 0);
  for (win::UINT I = 0; I < N; ++I) {
    // Each path is read whole, whatever its length: its length first, then
    // the path into a buffer one byte longer for the NUL.
    const win::UINT length = win::DragQueryFile(H, I, nullptr, 0);
    // For "/tmp/a" length is 6, the buffer 7 and copied 6, so the resize drops the spare byte.
    std::string path(length + 1, '\0');
    const win::UINT copied = win::DragQueryFile(H, I, path.data(), length + 1);
    path.resize(copied);
    if (const auto nul = path.find('\0'); nul != std::string::npos) path.resize(nul);
    Files.Add(path);
  }
  win::POINT P;
  win::DragQueryPoint(H, &P);
  FOnFileDrop(this, &Files, P.x, P.y);
}
