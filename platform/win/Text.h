// UTF-8 checks and the two decodings that names and short texts use; the
// decoding of whole texts, whatever their encoding, is TextDecoder.h's. What
// does not read becomes a replacement the caller chooses ("\uFFFD" where
// text is shown, "_" where it becomes a file name), so every result is
// valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence that starts at `p` (`left`
// bytes remain), or 0 when none starts there: no overlong forms, no
// surrogates, nothing past U+10FFFF, no cut sequence.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left);

// True when `text` is well-formed UTF-8 (Utf8SequenceLength throughout).
bool IsUtf8(std::string_view text);

// The CP932 bytes in UTF-8 (iconv). Each byte that starts no CP932
// character (or a lead byte cut off at the end) becomes `replacement`, and
// decoding goes on with the next byte. Without a CP932 converter on the
// system, every byte from 0x80 up becomes `replacement`.
std::string Cp932ToUtf8(std::string_view bytes, std::string_view replacement);

// The bytes in the encoding the text decoder tells (DetectTextEncoding):
// valid UTF-8 is kept as it is, CP932, EUC-JP and JIS are decoded.
std::string ToUtf8(std::string_view bytes, std::string_view replacement);

}  // namespace win
