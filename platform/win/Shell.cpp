/*
 * Opens a file or URL by passing it to the window server, after comparing the verb without regard
 * to ASCII case.
 */
#include "platform/win/Shell.h"

#include "platform/win/WindowServer.h"

namespace win {

HINSTANCE ShellExecute(HWND /*owner*/, const std::string& verb, const std::string& file,
                       const std::string& /*parameters*/, const std::string& /*directory*/, int /*showCmd*/) {
  std::string lower = verb;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  WindowServer* server = GetWindowServer();
  if (lower != "open" || server == nullptr || file.empty()) return SE_ERR_NOASSOC;
  // Callers test for a value above 32, so 42 reads as success.
  return server->OpenUrl(file) ? 42 : SE_ERR_NOASSOC;
}

}  // namespace win
