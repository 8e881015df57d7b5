// TControlHook: a non-visual component that puts a window procedure of its own
// in front of the window procedure of a windowed control or of a form, so that
// a derived class sees every message of that window first (HookWndProc). It
// follows its window through destruction and re-creation: at WM_DESTROY the
// hook takes itself out and posts itself a re-hook request, which the message
// loop delivers once the destruction (and any re-creation) is over; the hook
// then goes in again on the target's current window.
//
// THookTarget picks the window: htControl the window of Control (no hook when
// Control is unset), htForm the window of the first form on the owner chain
// starting at Control, or at the component itself when Control is unset.
//
// TFileDropEvent is the drop event of TDropDst (DROPDST.h): Sender is the drop
// target, Files the dropped paths in the order the desktop gave them (owned by
// the drop target and freed when the handler returns), X and Y the drop point
// in client coordinates of the hooked window.
#pragma once

#include <cstdint>
#include <functional>

#include "hooks/HookInstance.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Strings.h"
#include "platform/win/Window.h"

enum class THookTarget : std::uint8_t { htControl = 0, htForm = 1 };
using enum THookTarget;

using TFileDropEvent = std::function<void(vcl::TObject* Sender, vcl::TStrings* Files, int X, int Y)>;

// The message a hook posts to its utility window at WM_DESTROY of the hooked
// window: "hook again once the destruction is over".
inline constexpr win::UINT WM_REHOOK = win::WM_USER + 1;

class TControlHook : public vcl::TComponent {
 public:
  explicit TControlHook(vcl::TComponent* AOwner);
  ~TControlHook() override;

  // Setting either removes the hook and installs it again, also when the value
  // is the current one. Raises "フック先を特定できません。" when Target is
  // htForm and no form is on the owner chain.
  vcl::TWinControl* Control() const { return FControl; }
  void SetControl(vcl::TWinControl* Value);
  THookTarget Target() const { return FTarget; }
  void SetTarget(THookTarget Value);

  // The hooked window (0: no hook), the procedure the hook replaced, and the
  // component's own procedure value and utility window.
  win::HWND HookedWnd() const { return FInstance.Window(); }
  win::WNDPROC PrevWndProc() const { return FInstance.PrevWndProc(); }
  win::WNDPROC ObjectInstance() const { return FInstance.Proc(); }
  win::HWND UtilWnd() const { return FUtilWnd; }

  // Leaves the loading state, then installs the hook afresh for the loaded
  // settings.
  void Loaded() override;
  // Hears of the removal of Control (HookChanged(1)).
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

 protected:
  // Something about the target changed. Reason 1: Control was removed, and
  // only the field is cleared. Any other reason (2 is the re-hook request):
  // install the hook on the target's current window unless it is there.
  virtual void HookChanged(std::uint8_t Reason);
  // One message of the hooked window; the default passes it to the procedure
  // the hook replaced.
  virtual void HookWndProc(win::TMessage& Message);

  // The control whose window is hooked, or null (see THookTarget).
  vcl::TWinControl* GetHookTarget() const;
  void InstallHook();
  void RemoveHook();

 private:
  void HookProc(win::TMessage& Message);
  void UtilWndProc(win::TMessage& Message);

  THookTarget FTarget = htControl;
  vcl::TWinControl* FControl = nullptr;
  THookInstance FInstance;
  win::HWND FUtilWnd = 0;
};
