// TKCustomSubWnd: a non-visual component that puts a window procedure of its
// own in front of a form's window procedure, so that a derived class sees the
// form's messages first (SubWndProc). A derived class attaches it with SetForm.
//
// It follows the form's window through re-creation: at WM_DESTROY the hook
// comes out of the chain before the message goes on to the procedure behind,
// and once the procedure behind has handled it (so after any hook behind has
// posted its own request) a re-attach request is posted; the message loop
// delivers it after the destruction, and the hook goes in again on the
// form's current window. Hooks behind this one therefore go in again first,
// and the order of the chain survives the re-creation.
#pragma once

#include <exception>
#include <vector>

#include "hooks/HookInstance.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Window.h"

class TKCustomSubWnd : public vcl::TComponent {
 public:
  explicit TKCustomSubWnd(vcl::TComponent* AOwner);
  ~TKCustomSubWnd() override;

  vcl::TForm* Form() const { return FForm; }
  // Detaches from the current form (putting back the procedure the hook
  // replaced, when its window still exists) and attaches to `Value`, making
  // its window if it has none. Nothing happens for the current form; no
  // window is touched in design mode.
  void SetForm(vcl::TForm* Value);

  // The hooked window (0: none), the procedure the hook replaced, and the
  // component's procedure value.
  win::HWND HookedWnd() const { return FInstance.Window(); }
  win::WNDPROC PrevWndProc() const { return FInstance.PrevWndProc(); }
  win::WNDPROC ObjectInstance() const { return FInstance.Proc(); }

  // Detaches when the form is removed.
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

 protected:
  // One message of the form's window; the default passes it to the procedure
  // the hook replaced.
  virtual void SubWndProc(win::TMessage& Message);
  // The window whose message is being handled (the hooked window; during
  // WM_DESTROY the window being destroyed, whose hook is already out).
  win::HWND MessageWnd() const { return FInstance.MessageWnd(); }
  // Takes an exception that must not cross the window procedure (call it
  // inside the catch block): Application's error report shows it from the
  // message loop once the current message is over, or, when the component
  // goes away first (the loop has ended), as the component is destroyed.
  void DeferException();

 private:
  void Attach();
  void InstanceProc(win::TMessage& Message);
  void UtilWndProc(win::TMessage& Message);
  void ReportDeferred();

  vcl::TForm* FForm = nullptr;
  THookInstance FInstance;
  win::HWND FUtilWnd = 0;
  std::vector<std::exception_ptr> FDeferred;
};
