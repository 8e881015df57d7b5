// Whether a name stands for an ordinary file of the user's: the kind a play
// list may hold.
#pragma once

#include <string>

namespace win {

// True when `path` (its links followed) is a regular file on a file system
// that holds files (not a FIFO, a socket, a device or a folder, and nothing
// on the kernel's own file systems: /proc, /sys and their like, whose
// "files" are views of the system). Looking does not open the file.
bool IsOrdinaryFile(const std::string& path);

}  // namespace win
