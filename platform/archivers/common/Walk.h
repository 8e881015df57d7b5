// The member walk behind OpenArchive, FindFirst, FindNext and CloseArchive:
// a library reads an archive's member list once at open, registers it here
// and gets a handle back; the walk then runs over that list.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/archivers/ArchiverApi.h"

namespace archiver {

// One member as a library read it (name already UTF-8, "/" separated).
struct Member {
  std::string name;
  uint64_t originalSize = 0;
  uint64_t compressedSize = 0;
  uint32_t crc = 0;
  uint32_t attributes = 0;  // ARCHIVER_ATTR_*
  int64_t mtime = 0;
  std::string method;
};

// Fills the caller's record (names longer than the field are cut on a
// UTF-8 boundary, always zero-terminated).
void FillInfo(const Member& member, ARCHIVER_MEMBER_INFO* info);

// Matches a member path against a pattern: "*" any run, "?" one character,
// ASCII letters match regardless of case, "\" counts as "/". A pattern
// without "/" is matched against the last step of the path, one with "/"
// against the whole path. A null or empty pattern, "*" and "*.*" match all.
bool MatchPattern(std::string_view pattern, std::string_view path);

// The open walks of one library. Handles are never 0 and never reused.
class WalkTable {
 public:
  // Registers a member list; returns its handle.
  HARC Open(std::vector<Member> members);
  // ARCHIVER_OK, or ARCHIVER_ERROR_HANDLE for an unknown handle (0 too).
  int Close(HARC harc);
  // 0 with `info` filled for the first member matching `pattern`; -1 when
  // none matches; ARCHIVER_ERROR_HANDLE for an unknown handle or null info.
  int FindFirst(HARC harc, const char* pattern, ARCHIVER_MEMBER_INFO* info);
  // The next member matching the pattern of the last FindFirst (all members
  // when FindFirst was never called); -1 at the end.
  int FindNext(HARC harc, ARCHIVER_MEMBER_INFO* info);

 private:
  struct Walk {
    std::vector<Member> members;
    std::string pattern;
    std::size_t next = 0;
  };
  int Step(Walk& walk, ARCHIVER_MEMBER_INFO* info);

  std::mutex mutex_;
  std::unordered_map<HARC, Walk> walks_;
  HARC last_ = 0;
};

// The walk table of the calling library: each library links its own copy
// of the common core, so each has its own table and its own handles.
WalkTable& LibraryWalks();

}  // namespace archiver
