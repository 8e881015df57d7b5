#include "platform/win/TextDecoder.h"

#include <dlfcn.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace win {

namespace {

using Bytes = const unsigned char*;

void PutUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The PC-98's half-width characters written as two bytes of row 9 to 11
// (0x8540-0x85DD), which code page 932 leaves unassigned: ASCII, "¥", "‾"
// and half-width katakana. Recomposer songs and other PC-98 texts use them.
// Returns the code point, or 0 when `code` is none of them.
unsigned Pc98HalfWidth(unsigned code) {
  if (code == 0x857B) return 0xA5;
  if (code == 0x859E) return 0x203E;
  if (code >= 0x8540 && code <= 0x857E) return code - 0x851F;
  if (code >= 0x8580 && code <= 0x859D) return code - 0x8520;
  if (code >= 0x859F && code <= 0x85DD) return 0xFF61 + (code - 0x859F);
  return 0;
}

// `bytes` converted from `from` to UTF-8 by iconv. At a byte where no
// character starts (or a character cut off by the end), `fallback` may read
// it (returning how many bytes it took); otherwise the byte becomes
// `replacement` and conversion goes on after it. Without the converter on
// the system, every byte from 0x80 up is replaced.
template <typename Fallback>
std::string Convert(std::string_view bytes, const char* from, std::string_view replacement,
                    Fallback fallback) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        out += replacement;
      } else {
        out += c;
      }
    }
    return out;
  }
  // Straight into the result, a slice of the input at a time: from each of
  // these encodings a byte gives at most 3 bytes of UTF-8, so the room for a
  // slice is made (and cleared) just before iconv fills it.
  constexpr std::size_t kSlice = 64 * 1024;
  out.reserve(bytes.size() + bytes.size() / 2 + 16);
  const char* in = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  while (in < end) {
    const std::size_t slice =
        static_cast<std::size_t>(end - in) < kSlice ? static_cast<std::size_t>(end - in) : kSlice;
    const bool last = in + slice == end;
    const std::size_t used = out.size();
    out.resize(used + slice * 3 + 16);
    char* ip = const_cast<char*>(in);
    std::size_t inLeft = slice;
    char* o = out.data() + used;
    std::size_t oLeft = out.size() - used;
    const std::size_t r = iconv(cd, &ip, &inLeft, &o, &oLeft);
    const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
    out.resize(static_cast<std::size_t>(o - out.data()));
    const bool moved = ip != in;
    in = ip;
    // A character cut by the slice's end is read with the next slice.
    if (error == 0 || (moved && (error == E2BIG || (error == EINVAL && !last)))) continue;
    // EILSEQ, or EINVAL at the end: an invalid or cut character.
    std::size_t taken = fallback(reinterpret_cast<Bytes>(in), static_cast<std::size_t>(end - in), out);
    if (taken == 0) {
      out += replacement;
      taken = 1;
    }
    in += taken;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

std::size_t NoFallback(Bytes, std::size_t, std::string&) { return 0; }

std::string DecodeCp932(std::string_view bytes, std::string_view replacement) {
  return Convert(bytes, "CP932", replacement, [](Bytes p, std::size_t left, std::string& out) -> std::size_t {
    if (left < 2) return 0;
    const unsigned cp = Pc98HalfWidth(static_cast<unsigned>(p[0]) << 8 | p[1]);
    if (cp == 0) return 0;
    PutUtf8(out, cp);
    return 2;
  });
}

std::string DecodeEucJp(std::string_view bytes, std::string_view replacement) {
  return Convert(bytes, "EUC-JP-MS", replacement, NoFallback);
}

std::string DecodeUtf8(std::string_view bytes, std::string_view replacement) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<Bytes>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) {
      out += replacement;
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string DecodeUtf16(std::string_view bytes, std::string_view replacement) {
  bool big = false;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    big = true;
    bytes.remove_prefix(2);
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
             static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
  }
  // A bad unit (a lone surrogate) or an odd last byte: one replacement for
  // the two bytes of the unit.
  return Convert(bytes, big ? "UTF-16BE" : "UTF-16LE", replacement,
                 [replacement](Bytes, std::size_t left, std::string& out) -> std::size_t {
                   out += replacement;
                   return left >= 2 ? 2 : left;
                 });
}

// JIS (ISO-2022-JP) into CP932 bytes, which DecodeCp932 then reads: the two
// code the same characters (JIS X 0208 with the NEC row, half-width kana,
// ASCII), and CP932's table keeps the NEC characters that a plain JIS table
// lacks. What does not read becomes 0xFF, which no CP932 character holds.
std::string JisToCp932(std::string_view bytes) {
  enum class Set { kAscii, kKanji, kKana };
  Set set = Set::kAscii;
  Set beforeShiftOut = Set::kAscii;
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<Bytes>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b == 0x1B) {
      const unsigned char c1 = i + 1 < n ? p[i + 1] : 0;
      const unsigned char c2 = i + 2 < n ? p[i + 2] : 0;
      if (c1 == '$' && (c2 == 'B' || c2 == '@')) {
        set = Set::kKanji;
        i += 2;
        continue;
      }
      if (c1 == '$' && c2 == '(' && i + 3 < n && (p[i + 3] == 'B' || p[i + 3] == 'Q' || p[i + 3] == 'O')) {
        set = Set::kKanji;
        i += 3;
        continue;
      }
      if (c1 == '(' && (c2 == 'B' || c2 == 'J' || c2 == 'H')) {
        set = Set::kAscii;
        i += 2;
        continue;
      }
      if (c1 == '(' && c2 == 'I') {
        set = Set::kKana;
        i += 2;
        continue;
      }
      out.push_back(static_cast<char>(b));  // some other escape: kept as it is
      continue;
    }
    if (b == 0x0E) {  // SO: half-width kana until SI
      beforeShiftOut = set == Set::kKana ? beforeShiftOut : set;
      set = Set::kKana;
      continue;
    }
    if (b == 0x0F) {
      if (set == Set::kKana) set = beforeShiftOut;
      continue;
    }
    if (b >= 0xA1 && b <= 0xDF) {  // 8-bit half-width kana
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (b >= 0x80) {
      out.push_back('\xFF');
      continue;
    }
    if (b < 0x21 || b == 0x7F) {  // controls and space, whatever the set
      out.push_back(static_cast<char>(b));
      continue;
    }
    switch (set) {
      case Set::kAscii: out.push_back(static_cast<char>(b)); break;
      case Set::kKana: out.push_back(b <= 0x5F ? static_cast<char>(b + 0x80) : '\xFF'); break;
      case Set::kKanji: {
        const unsigned char b2 = i + 1 < n ? p[i + 1] : 0;
        if (b > 0x7E || b2 < 0x21 || b2 > 0x7E) {
          out.push_back('\xFF');
          break;
        }
        ++i;
        const unsigned s1 = ((b + 1u) >> 1) + (b <= 0x5E ? 0x70u : 0xB0u);
        const unsigned s2 = b2 + ((b & 1) ? (b2 >= 0x60 ? 0x20u : 0x1Fu) : 0x7Eu);
        out.push_back(static_cast<char>(s1));
        out.push_back(static_cast<char>(s2));
        break;
      }
    }
  }
  return out;
}

bool HasJisEscape(std::string_view bytes) {
  for (std::size_t i = bytes.find('\x1B'); i != std::string_view::npos && i + 2 < bytes.size();
       i = bytes.find('\x1B', i + 1)) {
    const char c1 = bytes[i + 1];
    const char c2 = bytes[i + 2];
    if (c1 == '$' && (c2 == 'B' || c2 == '@')) return true;
    if (c1 == '(' && (c2 == 'B' || c2 == 'J' || c2 == 'I')) return true;
  }
  return false;
}

// How likely a character of JIS X 0208 row `row` (1-94) is in a Japanese
// text, in points: kana earn most, then punctuation, letters and the
// common kanji; rows that hold nothing cost.
constexpr int kInvalid = -20;  // a byte that starts no character
int RowScore(unsigned row) {
  if (row == 4 || row == 5) return 8;                              // hiragana, katakana
  if (row == 1 || row == 3) return 4;                              // punctuation, full-width letters
  if (row == 13) return 4;                                         // NEC: ①, Ⅲ, ㈱
  if (row >= 16 && row <= 47) return 4;                            // kanji, level 1
  if (row == 2 || row == 8 || (row >= 48 && row <= 84)) return 2;  // symbols, box drawing, kanji level 2
  if (row == 6 || row == 7) return 1;                              // Greek, Cyrillic
  return -4;                                                       // unassigned, user-defined, IBM
}

constexpr int kHalfWidthLetter = 3;  // ｱ-ﾟ and ｦ
constexpr int kHalfWidthMark = 0;    // ｡｢｣､･
constexpr int kSwitch = -3;          // a half-width character beside a two-byte one

struct Scorer {
  long score = 0;
  int last = 0;  // 1: half-width kana, 2: two-byte character
  void Wide(int points) {
    score += points + (last == 1 ? kSwitch : 0);
    last = 2;
  }
  void Half(unsigned char b) {
    score += (b >= 0xA6 ? kHalfWidthLetter : kHalfWidthMark) + (last == 2 ? kSwitch : 0);
    last = 1;
  }
  void Bad() { score += kInvalid; }
};

// EUC-JP's half-width kana (0x8E and a byte of A1-DF) read in CP932 as
// kanji of the one lead byte 0x8E; a run of such kanji is that far more
// often than a text of those kanji alone, so each after the first earns
// nothing.
bool EucKanaShape(unsigned char lead, unsigned char trail) {
  return lead == 0x8E && trail >= 0xA1 && trail <= 0xDF;
}

long ScoreCp932(Bytes p, std::size_t n) {
  Scorer s;
  bool kanaShape = false;  // the last two-byte character had EucKanaShape
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b < 0x80) continue;
    const bool afterKanaShape = kanaShape;
    kanaShape = false;
    if (b >= 0xA1 && b <= 0xDF) {
      s.Half(b);
      continue;
    }
    const unsigned char t = i + 1 < n ? p[i + 1] : 0;
    if (!IsCp932LeadByte(b) || t < 0x40 || t == 0x7F || t > 0xFC) {
      s.Bad();
      continue;
    }
    ++i;
    if ((b >= 0xEB && b <= 0xEC) || b == 0xEF) {  // rows 85-88 and 93-94 hold nothing
      s.Bad();
      continue;
    }
    if (b >= 0xED) {  // NEC's and IBM's selections of IBM characters, user-defined
      s.Wide(RowScore(0));
      continue;
    }
    kanaShape = EucKanaShape(b, t);
    if (kanaShape && afterKanaShape) {
      s.Wide(0);
      continue;
    }
    const unsigned pair = b <= 0x9F ? b - 0x81u : b - 0xC1u;
    s.Wide(RowScore(pair * 2 + (t >= 0x9F ? 2 : 1)));
  }
  return s.score;
}

long ScoreEucJp(Bytes p, std::size_t n) {
  Scorer s;
  auto high = [](unsigned char c) { return c >= 0xA1 && c <= 0xFE; };
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    if (b < 0x80) continue;
    const unsigned char b2 = i + 1 < n ? p[i + 1] : 0;
    if (high(b) && high(b2)) {
      ++i;
      s.Wide(RowScore(b - 0xA0u));
    } else if (b == 0x8E && b2 >= 0xA1 && b2 <= 0xDF) {
      ++i;
      s.Half(b2);
    } else if (b == 0x8F && high(b2) && i + 2 < n && high(p[i + 2])) {
      i += 2;
      s.Wide(1);  // JIS X 0212
    } else {
      s.Bad();
    }
  }
  return s.score;
}

// libuchardet, opened at the first tie it is to break: most texts never need
// it, and the program does not map it at start-up. Without it a tie goes to
// CP932.
struct Uchardet {
  decltype(&uchardet_new) create = nullptr;
  decltype(&uchardet_handle_data) feed = nullptr;
  decltype(&uchardet_data_end) end = nullptr;
  decltype(&uchardet_get_charset) charset = nullptr;
  decltype(&uchardet_delete) destroy = nullptr;

  static const Uchardet& Get() {
    static const Uchardet library = [] {
      Uchardet u;
      void* handle = dlopen("libuchardet.so.0", RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) return u;
      u.create = reinterpret_cast<decltype(&uchardet_new)>(dlsym(handle, "uchardet_new"));
      u.feed = reinterpret_cast<decltype(&uchardet_handle_data)>(dlsym(handle, "uchardet_handle_data"));
      u.end = reinterpret_cast<decltype(&uchardet_data_end)>(dlsym(handle, "uchardet_data_end"));
      u.charset = reinterpret_cast<decltype(&uchardet_get_charset)>(dlsym(handle, "uchardet_get_charset"));
      u.destroy = reinterpret_cast<decltype(&uchardet_delete)>(dlsym(handle, "uchardet_delete"));
      if (!u.feed || !u.end || !u.charset || !u.destroy) u.create = nullptr;
      return u;
    }();
    return library;
  }
};

// uchardet's answer for the first 64 KiB of `bytes`, between CP932 and
// EUC-JP; kAuto when it names neither (or cannot be loaded).
TextEncoding AskUchardet(std::string_view bytes) {
  const Uchardet& u = Uchardet::Get();
  if (u.create == nullptr) return TextEncoding::kAuto;
  uchardet_t detector = u.create();
  if (detector == nullptr) return TextEncoding::kAuto;
  const std::size_t n = bytes.size() < 65536 ? bytes.size() : 65536;
  TextEncoding result = TextEncoding::kAuto;
  if (u.feed(detector, bytes.data(), n) == 0) {
    u.end(detector);
    const char* name = u.charset(detector);
    if (name != nullptr && std::strcmp(name, "EUC-JP") == 0) result = TextEncoding::kEucJp;
    if (name != nullptr && std::strcmp(name, "SHIFT_JIS") == 0) result = TextEncoding::kShiftJis;
  }
  u.destroy(detector);
  return result;
}

// How much of a text is scored.
constexpr std::size_t kScoredBytes = 256u << 10;

// A text is long enough for uchardet from this many bytes of 0x80 and up.
constexpr std::size_t kLongText = 64;

}  // namespace

TextEncoding DetectTextEncoding(std::string_view bytes) {
  const auto* p = reinterpret_cast<Bytes>(bytes.data());
  const std::size_t n = bytes.size();
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return TextEncoding::kUtf8;
  if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
    return TextEncoding::kUtf16;
  if (HasJisEscape(bytes)) return TextEncoding::kJis;
  if (IsUtf8(bytes)) return TextEncoding::kUtf8;  // plain ASCII too
  // 256 KiB from the first byte past ASCII tell the encoding of a longer
  // text (a readme in English with its Japanese part at the end included).
  std::size_t from = 0;
  while (from < n && p[from] < 0x80) ++from;
  p += from;
  const std::size_t scored = n - from < kScoredBytes ? n - from : kScoredBytes;
  std::size_t high = 0;
  for (std::size_t i = 0; i < scored; ++i) high += p[i] >> 7;
  const long cp932 = ScoreCp932(p, scored);
  const long euc = ScoreEucJp(p, scored);
  // Even: within a twentieth of the better score.
  const long diff = cp932 > euc ? cp932 - euc : euc - cp932;
  const long best = cp932 > euc ? cp932 : euc;
  const bool even = diff * 20 <= (best < 0 ? -best : best);
  if (!even) return cp932 > euc ? TextEncoding::kShiftJis : TextEncoding::kEucJp;
  if (high >= kLongText && AskUchardet(bytes.substr(from)) == TextEncoding::kEucJp)
    return TextEncoding::kEucJp;
  return TextEncoding::kShiftJis;
}

DecodedText DecodeTextAs(std::string_view bytes, TextEncoding encoding, std::string_view replacement) {
  if (encoding == TextEncoding::kAuto) encoding = DetectTextEncoding(bytes);
  DecodedText out;
  out.encoding = encoding;
  switch (encoding) {
    case TextEncoding::kAuto:
    case TextEncoding::kShiftJis: out.text = DecodeCp932(bytes, replacement); break;
    case TextEncoding::kEucJp: out.text = DecodeEucJp(bytes, replacement); break;
    case TextEncoding::kJis: out.text = DecodeCp932(JisToCp932(bytes), replacement); break;
    case TextEncoding::kUtf8:
      if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
      out.text = DecodeUtf8(bytes, replacement);
      break;
    case TextEncoding::kUtf16: out.text = DecodeUtf16(bytes, replacement); break;
  }
  return out;
}

std::string_view TextBody(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
  return bytes;
}

std::string DecodeText(std::string_view bytes, std::string_view replacement) {
  return DecodeTextAs(TextBody(bytes), TextEncoding::kAuto, replacement).text;
}

}  // namespace win
