// Member names to UTF-8: archives made on Japanese systems store names in
// CP932 (Shift-JIS) unless they mark them UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace archiver {

bool IsValidUtf8(std::string_view text);

// The name in UTF-8. When `markedUtf8` is true and the bytes are valid UTF-8
// they are kept; otherwise they are read as CP932 (iconv). Bytes that are
// neither become "_", so the result is always valid UTF-8.
std::string MemberNameToUtf8(std::string_view raw, bool markedUtf8);

// For formats with no marker: valid UTF-8 is kept, anything else is read as
// CP932 as above.
std::string GuessNameToUtf8(std::string_view raw);

}  // namespace archiver
