// TDropDst: makes the hooked window (see TControlHook) a drop target of the
// desktop. Every drop of files or folders onto the window becomes one
// OnFileDrop event with the dropped paths, whole and in the desktop's order,
// and the drop point in client coordinates of the window (it may lie outside
// the client area, or be negative, on the frame). An exception that leaves
// the handler goes to Application's standard error report with the drop
// target as sender; the drop is finished and its list freed all the same.
#pragma once

#include "hooks/CTLHOOK.h"
#include "platform/win/Drop.h"

class TDropDst : public TControlHook {
 public:
  explicit TDropDst(vcl::TComponent* AOwner);

  // Whether the hooked window accepts drops (default True). Setting a new
  // value registers or unregisters the window; the current value does
  // nothing.
  bool AcceptDrop() const { return FAcceptDrop; }
  void SetAcceptDrop(bool Value);

  const TFileDropEvent& OnFileDrop() const { return FOnFileDrop; }
  void SetOnFileDrop(TFileDropEvent Value) { FOnFileDrop = std::move(Value); }

  // Moving the hook after loading also registers the new window with
  // AcceptDrop (the old one keeps its registration, as at destruction).
  void SetControl(vcl::TWinControl* Value);
  void SetTarget(THookTarget Value);

  // Installs the hook, then registers the window with AcceptDrop.
  void Loaded() override;

 protected:
  void HookChanged(std::uint8_t Reason) override;
  // WM_DROPFILES is handled here and finished (never passed on); everything
  // else goes to the procedure behind.
  void HookWndProc(win::TMessage& Message) override;
  // Reads the drop into a list and raises OnFileDrop; nothing is read when
  // there is no handler.
  virtual void DoFileDrop(win::HDROP H);

 private:
  // DragAcceptFiles(hooked window, AcceptDrop) when a hook is installed.
  void UpdateAccept();

  TFileDropEvent FOnFileDrop;
  bool FAcceptDrop = true;
};
