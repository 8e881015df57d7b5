/*
 * Turns the stored title, folder and filter into a request, shows the desktop's dialog and keeps
 * the chosen path. Both Execute methods share FillRequest and leave FileName alone on cancel.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/win/Window.h"

namespace vcl {

void TOpenDialog::FillRequest(win::OpenFileRequest& request) const {
  request.title = title_;
  request.folder = initialDir_;
  if (request.folder.empty()) {
    std::size_t slash = fileName_.rfind('/');
    // The slash is kept: "/a/b.wav" gives "/a/".
    if (slash != std::string::npos) request.folder = fileName_.substr(0, slash + 1);
  }
  // "label|patterns|label|patterns"; a label without patterns is dropped.
  std::size_t at = 0;
  while (at < filter_.size()) {
    std::size_t bar = filter_.find('|', at);
    if (bar == std::string::npos) break;
    // For "A|x|B" the first bar is at 1 and the end at 3, giving the pair A, x; the search from 4
    // finds no bar, so B is dropped.
    std::size_t end = filter_.find('|', bar + 1);
    if (end == std::string::npos) end = filter_.size();
    request.filters.emplace_back(filter_.substr(at, bar - at), filter_.substr(bar + 1, end - bar - 1));
    at = end + 1;
  }
}

bool TOpenDialog::Execute(win::HWND owner) {
  win::OpenFileRequest request;
  FillRequest(request);
  std::string chosen;
  if (!win::GetOpenFileName(owner, request, chosen)) return false;
  fileName_ = chosen;
  return true;
}

bool TSaveDialog::Execute(win::HWND owner) {
  win::SaveFileRequest request;
  FillRequest(request);
  const std::string& name = FileName();
  const std::size_t slash = name.rfind('/');
  // Only the bare name is proposed, as the folder travels separately.
  request.fileName = slash == std::string::npos ? name : name.substr(slash + 1);
  request.extension = defaultExt_;
  std::string chosen;
  if (!win::GetSaveFileName(owner, request, chosen)) return false;
  // A name typed without an extension gets the default one.
  const std::size_t base = chosen.rfind('/') == std::string::npos ? 0 : chosen.rfind('/') + 1;
  // Searching from base ignores dots in folder names: "/a.b/song" with "wav" becomes
  // "/a.b/song.wav".
  if (!defaultExt_.empty() && chosen.find('.', base) == std::string::npos) chosen += "." + defaultExt_;
  SetFileName(chosen);
  return true;
}

}  // namespace vcl
