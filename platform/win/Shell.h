// The desktop shell: opening a document or a web page with the program the
// desktop associates with it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/WinTypes.h"

namespace win {

using HINSTANCE = std::intptr_t;

constexpr HINSTANCE SE_ERR_NOASSOC = 31;  // nothing on the desktop opens it

// Performs `verb` on `file`. Only "open" (in any case) is known: it hands the
// file or URL to the window server, which gives it to the desktop (xdg-open
// through Qt). Returns a value above 32 on success, SE_ERR_NOASSOC when the
// verb is unknown, there is no server, or the desktop could not open it.
// `owner`, `parameters`, `directory` and `showCmd` are accepted as on the
// target platform and not used for a URL.
HINSTANCE ShellExecute(HWND owner, const std::string& verb, const std::string& file,
                       const std::string& parameters, const std::string& directory, int showCmd);

}  // namespace win
