/*
 * Checks UTF-8 and decodes short texts into it. IsUtf8 steps through a text with
 * Utf8SequenceLength, while both conversions hand over to DecodeTextAs. The decoder in turn calls
 * these two checks, so they must not depend on it.
 */
#include "platform/win/Text.h"

#include "platform/win/TextDecoder.h"

namespace win {

std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
  if (left == 0) return 0;
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  // The lead byte gives the length and the range of the second byte, which
  // is what rules out overlong forms, surrogates and values past U+10FFFF.
  std::size_t len = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to 0, as do stray
  // continuation bytes.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Checked before the loop so that p[k] stays within `left`.
  if (len > left) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    // Only the second byte has the narrowed range: ED A0 80, a surrogate, fails because 0xA0
    // exceeds 0x9F.
    const unsigned min = k == 1 ? lo : 0x80;
    const unsigned max = k == 1 ? hi : 0xBF;
    if (p[k] < min || p[k] > max) return 0;
  }
  return len;
}

bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string Cp932ToUtf8(std::string_view bytes, std::string_view replacement) {
  return DecodeTextAs(bytes, TextEncoding::kShiftJis, replacement).text;
}

std::string ToUtf8(std::string_view bytes, std::string_view replacement) {
  return DecodeTextAs(bytes, TextEncoding::kAuto, replacement).text;
}

}  // namespace win
