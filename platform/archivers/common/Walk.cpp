/*
 * Keeps each open archive's member list under a handle and steps through it with a wildcard
 * filter. Open stores the list, FindFirst sets the pattern and rewinds, and FindNext carries on
 * from the stored position; both leave the search to Step, which fills the caller's record through
 * FillInfo. One mutex guards the table, and Step takes no lock itself, so it must be called with
 * the mutex held.
 */
#include "platform/archivers/common/Walk.h"

#include <cstring>

#include "platform/archivers/common/OutputLog.h"

namespace archiver {

void FillInfo(const Member& member, ARCHIVER_MEMBER_INFO* info) {
  std::memset(info, 0, sizeof *info);
  info->originalSize = member.originalSize;
  info->compressedSize = member.compressedSize;
  info->crc = member.crc;
  info->attributes = member.attributes;
  info->mtime = member.mtime;
  CopyOutput(member.method, info->method, sizeof info->method);
  CopyOutput(member.name, info->fileName, sizeof info->fileName);
}

namespace {

char Fold(char c) {
  if (c == '\\') return '/';
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Wildcard match with backtracking over the last "*".
bool Match(std::string_view p, std::string_view s) {
  // After a mismatch the last "*" takes one more character and matching resumes behind it. With
  // "a*c" on "abcbc" the star first takes "b", finds text left over after the first "c", then
  // grows to "bcb" so that the final "c" fits.
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && Fold(p[pi]) == Fold(s[si])))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool MatchPattern(std::string_view pattern, std::string_view path) {
  if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
  bool whole = pattern.find_first_of("/\\") != std::string_view::npos;
  // Without a separator only the last step counts: "docs/" is compared as "docs", and "read*.*"
  // also finds "readme" because it is tried as "read*".
  if (!whole) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);  // a folder's own name
    auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path = path.substr(slash + 1);
    // "*.*" style patterns also match names without a dot, as on Windows.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        path.find('.') == std::string_view::npos && Match(pattern.substr(0, pattern.size() - 2), path)) {
      return true;
    }
  }
  return Match(pattern, path);
}

HARC WalkTable::Open(std::vector<Member> members) {
  std::lock_guard<std::mutex> lock(mutex_);
  HARC handle = ++last_;
  // Zero is skipped when the counter wraps, so it stays free to mean "no handle".
  if (handle == 0) handle = ++last_;
  walks_[handle] = Walk{std::move(members), std::string(), 0};
  return handle;
}

int WalkTable::Close(HARC harc) {
  std::lock_guard<std::mutex> lock(mutex_);
  return walks_.erase(harc) ? ARCHIVER_OK : ARCHIVER_ERROR_HANDLE;
}

int WalkTable::Step(Walk& walk, ARCHIVER_MEMBER_INFO* info) {
  while (walk.next < walk.members.size()) {
    // The position moves on before the test, so the next call starts behind the member returned
    // here.
    const Member& member = walk.members[walk.next++];
    if (MatchPattern(walk.pattern, member.name)) {
      FillInfo(member, info);
      return ARCHIVER_OK;
    }
  }
  return ARCHIVER_FIND_END;
}

int WalkTable::FindFirst(HARC harc, const char* pattern, ARCHIVER_MEMBER_INFO* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = walks_.find(harc);
  if (it == walks_.end() || info == nullptr) return ARCHIVER_ERROR_HANDLE;
  it->second.pattern = pattern ? pattern : "";
  it->second.next = 0;
  return Step(it->second, info);
}

int WalkTable::FindNext(HARC harc, ARCHIVER_MEMBER_INFO* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = walks_.find(harc);
  if (it == walks_.end() || info == nullptr) return ARCHIVER_ERROR_HANDLE;
  return Step(it->second, info);
}

WalkTable& LibraryWalks() {
  // The local static is built once, even when several threads make the first call together.
  static WalkTable table;
  return table;
}

}  // namespace archiver
