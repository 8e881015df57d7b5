// TOpenDialog: the desktop's dialog for choosing a file to open. The filter
// is written as the class library writes it, label and patterns in turn,
// separated by "|": "SoundFont (*.sf2;*.sf3)|*.sf2;*.sf3|All files|*".
#pragma once

#include <string>

#include "platform/vcl/Component.h"
#include "platform/win/WinTypes.h"

namespace vcl {

class TOpenDialog : public TComponent {
 public:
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
  bool Execute(win::HWND owner = 0);

 private:
  std::string filter_;
  std::string initialDir_;
  std::string title_;
  std::string fileName_;
};

}  // namespace vcl
