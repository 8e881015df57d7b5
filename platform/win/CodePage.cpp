#include "platform/win/CodePage.h"

#include <atomic>

#include "platform/win/TextDecoder.h"

namespace win {

namespace {
std::atomic<UINT> currentCodePage{CP_UTF8};
}

UINT GetACP() { return currentCodePage.load(); }

void SetACP(UINT codePage) { currentCodePage.store(codePage == CP_SHIFTJIS ? CP_SHIFTJIS : CP_UTF8); }

BOOL IsDBCSLeadByte(BYTE b) {
  if (currentCodePage.load() != CP_SHIFTJIS) return FALSE;
  return IsCp932LeadByte(b) ? TRUE : FALSE;
}

bool IsTrailByte(std::string_view s, std::size_t index) {
  if (index == 0 || index >= s.size()) return false;
  // Count the lead bytes directly before `index`; an odd count means that the
  // byte at `index` completes the character that the last of them started.
  std::size_t count = 0;
  for (std::size_t i = index; i > 0 && IsDBCSLeadByte(static_cast<BYTE>(s[i - 1])); --i) ++count;
  return (count % 2) == 1;
}

}  // namespace win
