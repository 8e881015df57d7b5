// Text of old Japanese files and names into UTF-8, the program's own
// encoding. Such bytes are either UTF-8 already or CP932 (Shift-JIS); what
// neither reads becomes a replacement the caller chooses ("\uFFFD" where
// text is shown, "_" where it becomes a file name), so every result is
// valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace win {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF, no cut sequence.
bool IsUtf8(std::string_view text);

// The CP932 bytes in UTF-8 (iconv). Each byte that starts no CP932
// character (or a lead byte cut off at the end) becomes `replacement`, and
// decoding goes on with the next byte. Without a CP932 converter on the
// system, every byte from 0x80 up becomes `replacement`.
std::string Cp932ToUtf8(std::string_view bytes, std::string_view replacement);

// Valid UTF-8 is kept as it is; anything else is read as CP932 as above.
std::string ToUtf8(std::string_view bytes, std::string_view replacement);

}  // namespace win
