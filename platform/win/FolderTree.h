// Whole folder trees, handled relative to open folder handles: no path
// length limit applies, and no symbolic link is followed at any depth.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace win {

// Removes everything inside `folder` and keeps the folder itself. Links are
// removed as links; folders are emptied, then removed. An entry that cannot
// be removed (as a read-only file: one without its owner's write permission)
// stays, and so do the folders above it; the rest still goes.
// Nothing happens when `folder` is missing, is no folder, or is a symbolic
// link (a trailing separator does not make a link count as its target).
void EmptyFolderTree(const std::string& folder);

// The same, asking `goOn` before each entry: once it answers false the
// emptying stops there, and what is left stays.
void EmptyFolderTree(const std::string& folder, const std::function<bool()>& goOn);

// Empties `folder` as EmptyFolderTree does, on a thread of its own, and
// waits for it at most `limit`. True when the folder was emptied (as far as
// it can be) by then. Otherwise the emptying is told to stop before its next
// entry and left to end by itself, and false comes back at once: a tree too
// large for the time, or a file system that hangs, does not hold the caller.
bool EmptyFolderTreeWithin(const std::string& folder, std::chrono::milliseconds limit);

// The names in the folder open as the descriptor `fd` ("." and ".." left
// out), in the order the system lists them; the descriptor stays open.
std::vector<std::string> ListNames(int fd);

// True when `path` itself (not what a link at its place points to) is a
// folder owned by the user the program runs as.
bool IsOwnRealFolder(const std::string& path);

}  // namespace win
