// Whole folder trees, handled relative to open folder handles: no path
// length limit applies, and no symbolic link is followed at any depth.
#pragma once

#include <string>

namespace win {

// Removes everything inside `folder` and keeps the folder itself. Links are
// removed as links; folders are emptied, then removed. An entry that cannot
// be removed (as a read-only file: one without its owner's write permission)
// stays, and so do the folders above it; the rest still goes.
// Nothing happens when `folder` is missing, is no folder, or is a symbolic
// link (a trailing separator does not make a link count as its target).
void EmptyFolderTree(const std::string& folder);

// True when `path` itself (not what a link at its place points to) is a
// folder owned by the user the program runs as.
bool IsOwnRealFolder(const std::string& path);

}  // namespace win
