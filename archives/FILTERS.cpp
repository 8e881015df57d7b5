/*
 * Finds a path's last character and uses it to join a folder and a name without doubling the
 * separator.
 */
#include "archives/FILTERS.h"

#include "platform/win/CodePage.h"
#include "platform/win/Paths.h"

char LastChar(std::string_view S) {
  // An empty S would wrap this index round, so callers test for empty first.
  const std::size_t last = S.size() - 1;
  return win::IsTrailByte(S, last) ? S[last - 1] : S[last];
}

std::string JoinPath(const std::string& Dir, const std::string& Name) {
  if (Dir.empty()) return Name;
  if (LastChar(Dir) == win::PathDelim) return Dir + Name;
  return Dir + win::PathDelim + Name;
}
