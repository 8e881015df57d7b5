/*
 * Turns the dialog's properties into a request for the window model's file chooser and stores the
 * answer.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/win/Window.h"

namespace vcl {

bool TOpenDialog::Execute(win::HWND owner) {
  win::OpenFileRequest request;
  request.title = title_;
  request.folder = initialDir_;
  if (request.folder.empty()) {
    // The slash stays with the folder: "/a/b.sf2" gives "/a/", and a bare name leaves it empty.
    std::size_t slash = fileName_.rfind('/');
    if (slash != std::string::npos) request.folder = fileName_.substr(0, slash + 1);
  }
  // "label|patterns|label|patterns"; a label without patterns is dropped.
  std::size_t at = 0;
  while (at < filter_.size()) {
    std::size_t bar = filter_.find('|', at);
    if (bar == std::string::npos) break;
    std::size_t end = filter_.find('|', bar + 1);
    if (end == std::string::npos) end = filter_.size();
    // For "A|*.a|B|*" the first pass has at 0, bar 1, end 5 and adds ("A", "*.a").
    request.filters.emplace_back(filter_.substr(at, bar - at), filter_.substr(bar + 1, end - bar - 1));
    at = end + 1;
  }
  std::string chosen;
  if (!win::GetOpenFileName(owner, request, chosen)) return false;
  fileName_ = chosen;
  return true;
}

}  // namespace vcl
