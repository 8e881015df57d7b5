// File search and removal in the shape of the target platform's calls.
//
// A search (FindFirstFile) takes a folder and a mask in one string, as
// "/some/folder/*.mid", and reports the folder's entries whose names match the
// mask one by one. Masks: "*" matches any run of characters, "?" exactly one
// character, ASCII letters match without regard to case, and a mask that ends
// in ".*" also matches a name without that extension, so "*.*" matches every
// name, dotless ones included. A character is one byte, or two when the first
// is a lead byte of the current code page; names are bytes and are reported
// unchanged, whatever their encoding.
//
// Order: "." and ".." first (except in the root folder, which has no parent,
// as a drive's root has none), then the other names sorted with ASCII letters
// compared without regard to case, ties broken byte by byte. This is the order
// that the target platform's file system returns, and it makes every listing
// repeatable.
//
// Attributes on Linux: FILE_ATTRIBUTE_DIRECTORY for a folder; HIDDEN for a name
// that starts with "." (but not for "." and "..", which are plain folders as on
// the target platform); SYSTEM
// for anything that is neither a regular file nor a folder nor a symbolic link
// (sockets, devices, fifos); READONLY when the owner has no write permission;
// ARCHIVE for any other entry. A symbolic link is examined itself, never its
// target: it is a plain entry (ARCHIVE), never a folder, so no walk follows it.
//
// Errors are left for GetLastError with the target platform's codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

namespace win {

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_DIRECTORY = 267;

// One entry of a search: its attributes, its size (of the link itself for a
// symbolic link; 0 for a folder) and its name without folder.
struct WIN32_FIND_DATA {
  DWORD dwFileAttributes = 0;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  std::string cFileName;
};

// The error code of the last failed call of this thread.
DWORD GetLastError();
void SetLastError(DWORD code);

// Starts a search of `pathAndMask` (folder part and mask, as
// ExtractFilePath/ExtractFileName split it; a mask without folder searches the
// current folder). Fills `data` with the first match and returns a handle for
// FindNextFile, or INVALID_HANDLE_VALUE when the folder cannot be read or
// nothing matches.
HANDLE FindFirstFile(const std::string& pathAndMask, WIN32_FIND_DATA* data);

// Flags of FindFirstFileEx.
// FIND_FIRST_EX_KIND_ONLY: the caller needs only the kind of each entry (the
// FOLDER, HIDDEN, SYSTEM and ARCHIVE attributes), as the folder listing gives
// it, so no entry is examined on its own: READONLY is never set, the size is
// 0, and an entry removed during the search may still be reported. A walk of
// a large tree saves one system call per entry.
constexpr DWORD FIND_FIRST_EX_KIND_ONLY = 0x0100;

HANDLE FindFirstFileEx(const std::string& pathAndMask, WIN32_FIND_DATA* data, DWORD flags);

// Fills `data` with the next match; FALSE (ERROR_NO_MORE_FILES) at the end.
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA* data);

// Ends a search and frees its handle.
BOOL FindClose(HANDLE search);

// True when `name` matches `mask` by the rules above.
bool MatchesMask(std::string_view name, std::string_view mask);

// The order in which a folder search gives a folder's entries: by bytes with
// the ASCII letters compared without regard to case, a shorter name before a
// longer one it begins, then by the bytes themselves (so that names that
// differ only in case keep one order).
bool ListingNameLess(std::string_view a, std::string_view b);

// Deletes a file. Refuses a folder (ERROR_ACCESS_DENIED) and a read-only
// regular file, one whose owner has no write permission (ERROR_ACCESS_DENIED),
// whoever the caller is. A symbolic link is deleted as a link.
BOOL DeleteFile(const std::string& fileName);

// Removes a folder, only when it is empty; never follows a symbolic link.
BOOL RemoveDirectory(const std::string& pathName);

// Creates one folder (its parent must exist); fails when the name exists.
BOOL CreateDirectory(const std::string& pathName);

// Creates a new folder named `prefix` followed by six characters that make
// it unique, open to its owner only (mode 0700); returns its path, or an
// empty string (GetLastError says why) when it cannot be made.
std::string CreateUniqueDirectory(const std::string& prefix);

// Gives a file or folder a new name on the same file system; fails
// (ERROR_ALREADY_EXISTS) when something of the new name exists, and
// replaces nothing. A symbolic link is moved as a link.
BOOL MoveFile(const std::string& existing, const std::string& newName);

}  // namespace win
