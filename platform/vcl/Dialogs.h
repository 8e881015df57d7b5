// TOpenDialog: the desktop's dialog for choosing a file to open; TSaveDialog:
// for choosing where to save one (it asks before a file is replaced). The filter
// is written as the class library writes it, label and patterns in turn,
// separated by "|": "SoundFont (*.sf2;*.sf3)|*.sf2;*.sf3|All files|*".
#pragma once

#include <string>

#include "platform/vcl/Component.h"
#include "platform/win/WinTypes.h"

namespace win {
struct OpenFileRequest;
}

namespace vcl {

class TOpenDialog : public TComponent {
 public:
  ~TOpenDialog() override = default;
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& filter) { filter_ = filter; }
  // Where the dialog starts; empty: the folder of FileName.
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& folder) { initialDir_ = folder; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

  // Shows the dialog over `owner`; true, with FileName the chosen file, when
  // the user chose one; false (FileName unchanged) when cancelled.
  virtual bool Execute(win::HWND owner = 0);

 protected:
  // The title, folder and filters as Execute passes them on.
  void FillRequest(win::OpenFileRequest& request) const;

 private:
  std::string filter_;
  std::string initialDir_;
  std::string title_;
  std::string fileName_;
};

// FileName is the name proposed (a full path: its folder is where the dialog
// starts unless InitialDir says otherwise); DefaultExt ("wav", without the
// dot) is added to a name the user typed without an extension.
class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& extension) { defaultExt_ = extension; }

  bool Execute(win::HWND owner = 0) override;

 private:
  std::string defaultExt_;
};

}  // namespace vcl
