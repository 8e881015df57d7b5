// TKSaveFormPos remembers where its form was. When the form's window is
// destroyed it stores the window placement as the bounds text, nine decimal
// numbers joined by commas:
//
//   state,minX,minY,maxX,maxY,left,top,right,bottom
//
// state 0 normal, 1 minimized, 2 maximized; then the minimized and maximized
// positions and the restored (normal) rectangle, as GetWindowPlacement gives
// them. When the form is loaded it reads the text back and puts the window
// there again. Where the text is kept is up to a derived class
// (WriteBounds/ReadBounds); TKSavePosIni keeps it in the program's INI file
// (beside the executable, its path with ".ini", or the user's own when the
// program is installed: win::SettingsFile), section "Bounds", key
// "<form name>.Bounds".
//
// It follows its form's window through re-creation (see TKCustomSubWnd), so
// the placement is saved at the window's final destruction whatever happened
// to the window in between. A failed save at WM_DESTROY does not leave the
// window procedure: it is written as one line to standard error and shown by
// Application's error report once the message is over (once per run for the
// same message: a file that cannot be written fails at every save).
#pragma once

#include <string>

#include "hooks/KSubWnd.h"

class TKSaveFormPos : public TKCustomSubWnd {
 public:
  explicit TKSaveFormPos(vcl::TComponent* AOwner);

  // Restore when loaded and save when the window is destroyed (default True).
  bool SaveBounds() const { return FSaveBounds; }
  void SetSaveBounds(bool Value) { FSaveBounds = Value; }
  // Whether a saved minimized state is applied when restoring.
  bool ResumeIconic() const { return FResumeIconic; }
  void SetResumeIconic(bool Value) { FResumeIconic = Value; }

  // Attaches to the owner form (which must be a TForm: any other owner raises
  // the invalid-cast error), restores the saved placement when SaveBounds is
  // set, then leaves the loading state.
  void Loaded() override;

  // Writes the placement of the form's window now.
  virtual void SavePosition();
  // Reads the bounds text and applies it. A text that is not nine items does
  // nothing; an item that is not a number keeps that field as it is (for the
  // state, the form's current window state); a state other than 0, 1 or 2
  // counts as 0. The restored rectangle is made reachable (win::FitOnScreens:
  // no larger than the desktop, its title bar on a screen). While loading, the
  // window is placed without being shown.
  virtual void RestorePosition();
  // True once RestorePosition has applied a stored placement.
  bool Restored() const { return FRestored; }

 protected:
  // Store the bounds text; fetch it, or an empty text when none is stored.
  virtual void WriteBounds(const std::string& Value) = 0;
  virtual void ReadBounds(std::string& Value) = 0;

  // Saves at WM_DESTROY (before the procedures behind see it) when SaveBounds
  // is set, then passes the message on.
  void SubWndProc(win::TMessage& Message) override;

  // The form whose placement is kept (Owner as TForm).
  vcl::TForm* OwnerForm();

 private:
  bool FSaveBounds = true;
  bool FResumeIconic = false;
  bool FRestored = false;
};

class TKSavePosIni : public TKSaveFormPos {
 public:
  explicit TKSavePosIni(vcl::TComponent* AOwner) : TKSaveFormPos(AOwner) {}

  // The INI file: the executable's path with its extension replaced by ".ini"
  // while the executable's folder is writable, else the user's
  // $XDG_CONFIG_HOME/orvella/orvella.ini (AppFolders.h).
  static std::string IniFileName();

 protected:
  void WriteBounds(const std::string& Value) override;
  void ReadBounds(std::string& Value) override;

 private:
  // "<owner form's name>.Bounds".
  std::string Key();
};
