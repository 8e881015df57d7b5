#include "hooks/CTLHOOK.h"

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"

TControlHook::TControlHook(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FInstance([this](win::TMessage& Message) { HookProc(Message); }) {}

TControlHook::~TControlHook() {
  RemoveHook();
  if (FUtilWnd != 0) win::DeallocateHWnd(FUtilWnd);
}

void TControlHook::Loaded() {
  vcl::TComponent::Loaded();
  SetControl(FControl);
}

void TControlHook::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
  vcl::TComponent::Notification(AComponent, Operation);
  if (Operation == vcl::opRemove && AComponent != nullptr && AComponent == FControl) HookChanged(1);
}

void TControlHook::SetControl(vcl::TWinControl* Value) {
  RemoveHook();
  FControl = Value;
  // Also when no hook goes in (design mode), so that the field never outlives
  // the control.
  if (Value != nullptr) Value->FreeNotification(this);
  InstallHook();
}

void TControlHook::SetTarget(THookTarget Value) {
  RemoveHook();
  FTarget = Value;
  InstallHook();
}

void TControlHook::HookChanged(std::uint8_t Reason) {
  if (Reason == 1) {
    FControl = nullptr;
    return;
  }
  InstallHook();
}

void TControlHook::HookWndProc(win::TMessage& Message) { FInstance.CallPrev(Message); }

vcl::TWinControl* TControlHook::GetHookTarget() const {
  if (FTarget == htControl) return FControl;
  // The owner chain, not the parent chain of the controls.
  const vcl::TComponent* c = FControl != nullptr ? static_cast<const vcl::TComponent*>(FControl) : this;
  for (; c != nullptr; c = c->Owner()) {
    if (auto* form = dynamic_cast<const vcl::TCustomForm*>(c)) return const_cast<vcl::TCustomForm*>(form);
  }
  return nullptr;
}

// Puts the hook on the target's window, making that window if it has none.
// A hook that is on that window already stays as it is (a re-hook request that
// comes after a setter has already moved the hook); one on another window is
// taken off it first.
void TControlHook::InstallHook() {
  if (InState(vcl::csDesigning)) return;
  vcl::TWinControl* T = GetHookTarget();
  const win::HWND wnd = T != nullptr ? T->Handle() : 0;
  if (wnd == 0) {
    if (FTarget == htForm) throw vcl::Exception("フック先を特定できません。");
    return;
  }
  T->FreeNotification(this);
  if (HookedWnd() == wnd) return;
  if (FUtilWnd == 0) FUtilWnd = win::AllocateHWnd([this](win::TMessage& Message) { UtilWndProc(Message); });
  FInstance.Install(wnd);
}

// Takes the hook out of the window it was put on. The window is the one
// remembered at installation, not the target's window now: the target may be
// gone (Control cleared by its removal) while its window lives on, and then
// the hook still comes out of it. See THookInstance for a hook that is no
// longer at the front of the chain.
void TControlHook::RemoveHook() {
  if (InState(vcl::csDesigning)) return;
  FInstance.Remove();
}

void TControlHook::HookProc(win::TMessage& Message) {
  if (Message.Msg == win::WM_DESTROY) {
    // Ask to be put back once the destruction, and any re-creation, is over;
    // then leave, so the procedure behind sees the message with the hook out.
    win::PostMessage(FUtilWnd, WM_REHOOK, 0, 0);
    RemoveHook();
  }
  HookWndProc(Message);
}

void TControlHook::UtilWndProc(win::TMessage& Message) {
  if (Message.Msg == WM_REHOOK) {
    try {
      HookChanged(2);
    } catch (...) {
      vcl::Application->HandleException(this);
    }
  }
  Message.Result = win::DefWindowProc(FUtilWnd, Message.Msg, Message.WParam, Message.LParam);
}
