// The code page in which the program's 8-bit strings are read. On Linux the
// host's encoding is UTF-8, which has no lead bytes; code page 932 (CP932,
// Shift-JIS) can be chosen so that every double-byte rule runs as it does on a
// Japanese system.
#pragma once

#include <string_view>

#include "platform/win/WinTypes.h"

namespace win {

constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_SHIFTJIS = 932;

// The current code page: CP_UTF8 unless SetACP chose another.
UINT GetACP();

// Chooses the code page (CP_UTF8 or CP_SHIFTJIS); any other value is taken
// for CP_UTF8.
void SetACP(UINT codePage);

// True when the byte starts a two-byte character in the current code page:
// never for UTF-8; 0x81-0x9F and 0xE0-0xFC for CP932.
BOOL IsDBCSLeadByte(BYTE b);

// True when byte `index` (0-based) of `s` is the second byte of a two-byte
// character, counting lead bytes backwards as the system does.
bool IsTrailByte(std::string_view s, std::size_t index);

}  // namespace win
