#include "hooks/KSubWnd.h"

#include "hooks/CTLHOOK.h"
#include "platform/vcl/Application.h"
#include "platform/win/Messages.h"

namespace {
// Posted to the utility window: show the deferred exceptions.
constexpr win::UINT WM_REPORT = win::WM_USER + 2;
}  // namespace

TKCustomSubWnd::TKCustomSubWnd(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FInstance([this](win::TMessage& Message) { InstanceProc(Message); }) {}

TKCustomSubWnd::~TKCustomSubWnd() {
  if (!InState(vcl::csDesigning)) FInstance.Remove();
  if (FUtilWnd != 0) win::DeallocateHWnd(FUtilWnd);
  ReportDeferred();
}

void TKCustomSubWnd::SetForm(vcl::TForm* Value) {
  if (Value == FForm) return;
  if (!InState(vcl::csDesigning)) FInstance.Remove();
  FForm = Value;
  // Asked so that the field never outlives the form, whoever owns it.
  if (Value != nullptr) Value->FreeNotification(this);
  Attach();
}

void TKCustomSubWnd::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
  vcl::TComponent::Notification(AComponent, Operation);
  if (Operation == vcl::opRemove && AComponent != nullptr && AComponent == FForm) SetForm(nullptr);
}

void TKCustomSubWnd::SubWndProc(win::TMessage& Message) { FInstance.CallPrev(Message); }

// Puts the hook on the form's window (making it if needed) unless it is there.
void TKCustomSubWnd::Attach() {
  if (InState(vcl::csDesigning) || FForm == nullptr) return;
  const win::HWND wnd = FForm->Handle();
  if (wnd == 0 || HookedWnd() == wnd) return;
  if (FUtilWnd == 0) FUtilWnd = win::AllocateHWnd([this](win::TMessage& Message) { UtilWndProc(Message); });
  FInstance.Install(wnd);
}

void TKCustomSubWnd::InstanceProc(win::TMessage& Message) {
  if (Message.Msg != win::WM_DESTROY) {
    SubWndProc(Message);
    return;
  }
  // Out of the chain first, so that a hook behind this one is at the front
  // when the message reaches it and can take itself out in turn.
  FInstance.Remove();
  struct Rehook {
    TKCustomSubWnd* self;
    // Posted after the hooks behind have posted theirs: this one goes in again
    // last, in front of them, as before.
    ~Rehook() {
      if (self->FForm != nullptr) win::PostMessage(self->FUtilWnd, WM_REHOOK, 0, 0);
    }
  } rehook{this};
  SubWndProc(Message);
}

void TKCustomSubWnd::UtilWndProc(win::TMessage& Message) {
  if (Message.Msg == WM_REHOOK) {
    try {
      if (HookedWnd() == 0) Attach();
    } catch (...) {
      vcl::Application->HandleException(this);
    }
  } else if (Message.Msg == WM_REPORT) {
    ReportDeferred();
  }
  Message.Result = win::DefWindowProc(FUtilWnd, Message.Msg, Message.WParam, Message.LParam);
}

void TKCustomSubWnd::DeferException() {
  FDeferred.push_back(std::current_exception());
  if (FDeferred.size() == 1) win::PostMessage(FUtilWnd, WM_REPORT, 0, 0);
}

void TKCustomSubWnd::ReportDeferred() {
  std::vector<std::exception_ptr> deferred;
  deferred.swap(FDeferred);
  for (const std::exception_ptr& e : deferred) {
    try {
      std::rethrow_exception(e);
    } catch (...) {
      vcl::Application->HandleException(this);
    }
  }
}
