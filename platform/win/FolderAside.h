// Emptying a folder without waiting for the file system to free what it
// held: removing a few hundred files of a previous archive can keep a busy
// disk's journal occupied for a good part of a second, while moving them
// aside is a handful of renames.
#pragma once

#include <chrono>
#include <string>

namespace win {

// Empties `folder` as EmptyFolderTree does, with the same result for whoever
// looks into it afterwards. The entries that would go entirely (links, files
// with their owner's write permission, and folders of such entries that the
// owner may write) are moved into a new folder `asidePrefix` + six
// characters, which must lie on the same file system (beside `folder`), and
// a thread of its own empties and removes that folder afterwards. Everything
// else (what cannot be moved, read-only files and the folders that hold
// them) is emptied in place before this returns, as far as it can be.
// Without a thread to be had, the moved entries are removed at once.
void EmptyFolderTreeAside(const std::string& folder, const std::string& asidePrefix);

// Waits at most `limit` for the removals of EmptyFolderTreeAside still
// running; true when none is left. One still running then is told to stop
// before its next entry: its folder stays for the next start to remove.
bool FinishFoldersAside(std::chrono::milliseconds limit);

}  // namespace win
