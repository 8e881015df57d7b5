// The one decoder of the byte texts that come with old Japanese files:
// readmes, the texts and lyrics inside songs, a Recomposer song's title and
// memo, archive comments and names. Such a text may be in any of the
// encodings of its time; the decoder tells which from the bytes and gives
// the text as UTF-8, the program's own encoding.
//
// Telling the encoding, in this order:
//  1. a byte-order mark (UTF-8, UTF-16 little or big endian) wins;
//  2. ISO-2022-JP's escape sequences (ESC $ B, ESC $ @, ESC ( B, ESC ( J,
//     ESC ( I) give JIS;
//  3. valid UTF-8 holding at least one multi-byte sequence gives UTF-8, and
//     plain ASCII is kept as it is;
//  4. otherwise the bytes are read both as CP932 and as EUC-JP and each
//     reading is scored: bytes that form no character cost much, kana and
//     common kanji earn most, rare rows and user-defined characters little.
//     The better reading wins; when the two come out even, a longer text
//     is given to uchardet, and CP932, the encoding of most of these files,
//     is taken when that does not settle it either.
//
// Decoding: CP932 with the code page's own table (NEC and IBM characters,
// ～ as U+FF5E), plus the PC-98's two-byte half-width characters; EUC-JP as
// Microsoft's EUC-JP (NEC characters written in EUC come through); JIS by
// its escapes, half-width kana (ESC ( I, SO/SI, 8-bit) included. A byte that
// starts no character becomes the replacement and decoding goes on with the
// next byte, so every result is valid UTF-8, and every decoding runs in time
// linear in the text. Line ends and NUL bytes are kept as they are;
// DecodeText drops a trailing Ctrl-Z, the end mark of DOS texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/Text.h"

namespace win {

enum class TextEncoding {
  kAuto,      // tell from the bytes
  kShiftJis,  // CP932
  kEucJp,     // EUC-JP (Microsoft's)
  kJis,       // ISO-2022-JP
  kUtf8,
  kUtf16,  // little endian unless a byte-order mark says big
};

struct DecodedText {
  std::string text;
  TextEncoding encoding = TextEncoding::kUtf8;  // the one used, never kAuto
};

// The encoding the decoder reads `bytes` in (never kAuto); plain ASCII and
// an empty text give kUtf8.
TextEncoding DetectTextEncoding(std::string_view bytes);

// `bytes` decoded in `encoding` (kAuto: as DetectTextEncoding tells), with
// `replacement` for what does not decode. A byte-order mark of the encoding
// used is dropped.
DecodedText DecodeTextAs(std::string_view bytes, TextEncoding encoding,
                         std::string_view replacement = kReplacementCharacter);

// `bytes` without the Ctrl-Z (0x1A) bytes at their end.
std::string_view TextBody(std::string_view bytes);

// The text of `bytes` (TextBody) decoded as DetectTextEncoding tells: for
// texts to be read; names keep every byte through DecodeTextAs.
std::string DecodeText(std::string_view bytes, std::string_view replacement = kReplacementCharacter);

// True when `b` starts a two-byte character of CP932 (0x81-0x9F, 0xE0-0xFC),
// whatever the current code page: for names and texts known to be CP932.
constexpr bool IsCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace win
