// Loading shared libraries by their bare file name, and finding files by name,
// the way the target platform does it.
//
// LoadLibrary searches the folders set by SetLibrarySearchFolders (tests use
// this to put a folder of test doubles first), then the executable's folder,
// then its ../lib/orvella (where an installed program's own libraries lie,
// AppFolders.h), then the system's own search (dlopen). A bare name matches a file whose name
// differs only in the case of its letters (the exact name is preferred). A
// name with a folder part is loaded from that path only. Libraries are loaded
// with every symbol bound at once and kept to themselves (RTLD_NOW |
// RTLD_LOCAL).
#pragma once

#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

// An opaque module handle; nullptr when nothing is loaded.
using HMODULE = void*;

HMODULE LoadLibrary(const std::string& fileName);
BOOL FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, const std::string& procName);

// Tells every library loaded now that offers it (the archiver libraries'
// ArchiverInterrupt entry) to stop its commands before their next member
// (`on`), or to go on as before. Safe in a signal handler: it takes no lock
// and allocates nothing.
void InterruptLibraries(bool on = true);

// The full path of a loaded module; of the executable when `module` is null.
// Empty when the module is unknown.
std::string GetModuleFileName(HMODULE module);

// For tests only: from now on the executable is taken to be `path`
// (GetModuleFileName(nullptr), the program's folders, the library search),
// so that each test process has a program folder of its own with the
// executable's neighbours linked in. Call it before anything asks for the
// program's folders (they are decided once per process). An empty path
// takes the real executable again.
void SetProgramFileForTests(std::string path);

// Folders searched before the executable's folder by LoadLibrary (and by
// SearchPath). Empty by default.
void SetLibrarySearchFolders(std::vector<std::string> folders);

// The full path of the file `fileName` found in the folders set by
// SetLibrarySearchFolders (empty outside tests), the executable's folder, the
// current folder, then each folder of PATH; the name matches as LoadLibrary's
// does. A name with a folder part is only checked for existence. Empty when
// the file is not found.
std::string SearchPath(const std::string& fileName);

}  // namespace win
