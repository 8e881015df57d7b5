#include "platform/win/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Paths.h"

namespace win {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// The buffer a folder's listing is read into, one for each thread that lists
// a folder, made at its first listing. Not a buffer in thread-local storage
// itself: every thread of the program, and the program at its start, would
// clear 32 KiB of it whether it ever lists a folder or not.
constexpr std::size_t kListingBytes = 32768;
thread_local std::unique_ptr<std::uint64_t[]> listingBuffer;

char* ListingBuffer() {
  if (!listingBuffer) listingBuffer = std::make_unique_for_overwrite<std::uint64_t[]>(kListingBytes / 8);
  return reinterpret_cast<char*>(listingBuffer.get());
}

// An open search: the folder (kept open so that every entry is examined in
// the folder that was listed) and the matching names still to report.
struct Entry {
  std::string name;
  unsigned char type = DT_UNKNOWN;  // as the folder listing gives it
};

struct Search {
  int dir = -1;
  bool kindOnly = false;
  std::vector<Entry> entries;
  std::size_t next = 0;
};

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL Fail(DWORD code) {
  lastError = code;
  return FALSE;
}

// The length in bytes of the character starting at `i`: two for a lead byte
// of code page 932 followed by another byte; for UTF-8 the length of a well
// formed sequence; one otherwise (an invalid byte is a character by itself).
std::size_t CharLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  if (GetACP() == CP_SHIFTJIS) return (IsDBCSLeadByte(b) && i + 1 < s.size()) ? 2 : 1;
  std::size_t length = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
  } else {
    return 1;
  }
  if (i + length > s.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Wildcard match of a whole name, character by character. A "*" remembers
// where it stood; on a mismatch the match resumes one character later in the
// name from just after the last "*" (the classic greedy match with one
// backtrack point, which is enough because "*" matches any run).
bool Glob(std::string_view name, std::string_view mask) {
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
      continue;
    }
    if (m < mask.size()) {
      const std::size_t lm = CharLength(mask, m), ln = CharLength(name, n);
      bool same = false;
      if (lm == 1 && mask[m] == '?') {
        same = true;
      } else if (lm == ln) {
        same = lm == 1 ? FoldAscii(mask[m]) == FoldAscii(name[n]) : mask.substr(m, lm) == name.substr(n, ln);
      }
      if (same) {
        m += lm;
        n += ln;
        continue;
      }
    }
    if (starMask == std::string_view::npos) return false;
    starName += CharLength(name, starName);
    n = starName;
    m = starMask;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Names sorted with ASCII letters folded, ties broken by the raw bytes.
bool NameLess(const Entry& x, const Entry& y) { return ListingNameLess(x.name, y.name); }

bool IsRootFolder(const std::string& folder) {
  return !folder.empty() && std::all_of(folder.begin(), folder.end(), [](char c) { return c == PathDelim; });
}

DWORD HiddenBit(const std::string& name) {
  return (name[0] == '.' && name != "." && name != "..") ? FILE_ATTRIBUTE_HIDDEN : 0;
}

// Fills `data` for `entry` of the open folder, from the entry's own status;
// false when the entry is gone by now.
bool Describe(int dir, const Entry& entry, WIN32_FIND_DATA* data) {
  const std::string& name = entry.name;
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  DWORD attributes = HiddenBit(name);
  if (S_ISDIR(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_SYSTEM;
  } else {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
  }
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const auto size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  data->dwFileAttributes = attributes;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  data->cFileName = name;
  return true;
}

// Fills `data` from the kind that the folder listing gave; falls back to the
// entry's status when the file system does not tell the kind.
bool DescribeKind(int dir, const Entry& entry, WIN32_FIND_DATA* data) {
  DWORD kind;
  switch (entry.type) {
    case DT_DIR: kind = FILE_ATTRIBUTE_DIRECTORY; break;
    case DT_REG:
    case DT_LNK: kind = FILE_ATTRIBUTE_ARCHIVE; break;
    case DT_UNKNOWN: {
      if (!Describe(dir, entry, data)) return false;
      data->dwFileAttributes &= ~FILE_ATTRIBUTE_READONLY;
      data->nFileSizeHigh = data->nFileSizeLow = 0;
      return true;
    }
    default: kind = FILE_ATTRIBUTE_SYSTEM; break;
  }
  data->dwFileAttributes = kind | HiddenBit(entry.name);
  data->nFileSizeHigh = data->nFileSizeLow = 0;
  data->cFileName = entry.name;
  return true;
}

// Reports the next entry that still exists; false at the end.
bool Advance(Search* search, WIN32_FIND_DATA* data) {
  while (search->next < search->entries.size()) {
    const Entry& entry = search->entries[search->next++];
    if (search->kindOnly ? DescribeKind(search->dir, entry, data) : Describe(search->dir, entry, data)) {
      return true;
    }
  }
  return false;
}

void CloseSearch(Search* search) {
  if (search->dir >= 0) ::close(search->dir);
  delete search;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

namespace {

// True when `mask` is "*" and then ASCII without wildcards ("*.mid").
bool IsStarAndAsciiTail(std::string_view mask) {
  if (mask.empty() || mask[0] != '*') return false;
  return std::all_of(mask.begin() + 1, mask.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '*' && c != '?'; });
}

// `name` ends with `tail`, ASCII letters folded.
bool EndsWithFolded(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  const std::string_view end = name.substr(name.size() - tail.size());
  return std::equal(end.begin(), end.end(), tail.begin(),
                    [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
}

}  // namespace

bool ListingNameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty() || name.empty()) return false;
  // Every name matches these ("*.*" as "*" when the name has no ".").
  if (mask == "*" || mask == "*.*") return true;
  // The masks of a folder search ("*.mid") in UTF-8 names: an ASCII byte is
  // a character of its own there, so the tail matches where its bytes do.
  // (In CP932 a lead byte takes the byte after it, and only the match from
  // the name's start tells where its characters begin.)
  if (GetACP() != CP_SHIFTJIS && IsStarAndAsciiTail(mask)) return EndsWithFolded(name, mask.substr(1));
  if (Glob(name, mask)) return true;
  // "name.*" also matches "name": the extension may be missing altogether.
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
         Glob(name, mask.substr(0, mask.size() - 2));
}

HANDLE FindFirstFile(const std::string& pathAndMask, WIN32_FIND_DATA* data) {
  return FindFirstFileEx(pathAndMask, data, 0);
}

HANDLE FindFirstFileEx(const std::string& pathAndMask, WIN32_FIND_DATA* data, DWORD flags) {
  const std::string folder = ExtractFilePath(pathAndMask);
  const std::string mask = ExtractFileName(pathAndMask);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    lastError = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  auto* search = new Search;
  search->dir = fd;
  search->kindOnly = (flags & FIND_FIRST_EX_KIND_ONLY) != 0;
  // The folder's entries straight from the kernel's listing, which also tells
  // each entry's kind: records of (inode, offset, length, type, name).
  char* const buffer = ListingBuffer();
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, kListingBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      lastError = ErrorFromErrno(errno);
      CloseSearch(search);
      return INVALID_HANDLE_VALUE;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (MatchesMask(name, mask)) search->entries.push_back(Entry{std::string(name), entry->d_type});
    }
  }
  std::sort(search->entries.begin(), search->entries.end(), NameLess);
  if (!IsRootFolder(folder)) {
    std::vector<Entry> dots;
    for (const char* dot : {".", ".."}) {
      if (MatchesMask(dot, mask)) dots.push_back(Entry{dot, DT_DIR});
    }
    search->entries.insert(search->entries.begin(), dots.begin(), dots.end());
  }
  if (!Advance(search, data)) {
    CloseSearch(search);
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  return search;
}

BOOL FindNextFile(HANDLE handle, WIN32_FIND_DATA* data) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Fail(ERROR_NO_MORE_FILES);
  if (!Advance(static_cast<Search*>(handle), data)) return Fail(ERROR_NO_MORE_FILES);
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return Fail(ERROR_ACCESS_DENIED);
  CloseSearch(static_cast<Search*>(handle));
  return TRUE;
}

BOOL DeleteFile(const std::string& fileName) {
  struct stat st {};
  if (::lstat(fileName.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // The owner's write bit is the read-only attribute; it holds for root too.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(fileName.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL RemoveDirectory(const std::string& pathName) {
  if (::rmdir(pathName.c_str()) != 0) {
    return Fail(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
  }
  return TRUE;
}

BOOL CreateDirectory(const std::string& pathName) {
  if (::mkdir(pathName.c_str(), 0777) != 0) {
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  }
  return TRUE;
}

std::string CreateUniqueDirectory(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return std::string();
  }
  return path;
}

BOOL MoveFile(const std::string& existing, const std::string& newName) {
  if (::renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) != 0) {
    return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  }
  return TRUE;
}

}  // namespace win
