// File and folder routines of the player: plain functions, no state.
//
// Paths are byte strings of the current code page; every test for a trailing
// separator (win::PathDelim) is double-byte aware. None of the routines raises
// an error or reports a failed system call: what cannot be read, deleted or
// removed is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Strings.h"

// `Path` with exactly one trailing separator: unchanged when its last byte is
// a separator by itself, else with one appended ("" gives the separator).
std::string AddBackslash(const std::string& Path);

// Empties `Folder` completely and keeps the folder itself. Entries are
// handled in the order the folder lists them: files (hidden, system and
// links included; a link is removed as a link) are deleted, folders removed,
// emptied first when needed, however deep the tree. A file that cannot be
// deleted stays, and so do the folders above it. A missing folder, a file,
// and a symbolic link in the folder's place are left alone: nothing is ever
// deleted through a link.
void ClearFolder(const std::string& Folder);

// Appends to `List` the full path of every file below `Folder` whose name
// matches `Mask` (wildcards "*" and "?", letters without regard to case), and
// returns how many it appended. Depth first: in each folder the matches of
// its subfolders (in the search's order) come before its own. Hidden and
// system entries are passed over, and so are symbolic links to folders, which
// are never followed. Each path is `Folder` as given, one separator, and the
// path below it. Nothing in `List` is removed or compared.
std::int32_t FindFiles(const std::string& Folder, const std::string& Mask, vcl::TStrings& List);

// The same as FindFiles for each of `Masks` in turn (all matches of the
// first mask, then all of the second, ...), in one walk of the tree; returns
// how many it appended.
std::int32_t FindFiles(const std::string& Folder, const std::vector<std::string>& Masks, vcl::TStrings& List);

// Cuts the first occurrence of `Prefix` (byte-wise, case-sensitive, wherever
// it stands) out of every entry of `List`; every entry is written back,
// changed or not. An empty prefix changes nothing.
void StripPrefix(const std::string& Prefix, vcl::TStrings& List);
