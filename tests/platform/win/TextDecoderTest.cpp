// The text decoder: the encoding told from the bytes of texts of the kinds
// that come with songs and archives, each written in every encoding of the
// time, and the decodings themselves, bad bytes included.
//
// The samples are written here in UTF-8; their encoded forms are made by
// glibc's iconv (CP932, EUC-JP-MS, UTF-16LE) and, for JIS, from the EUC-JP
// form: JIS is EUC-JP with the high bit of every two-byte character cleared
// between ESC $ B and ESC ( B, and each half-width kana (EUC's 0x8E and a
// byte) as that byte without its high bit after ESC ( I.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/win/TextDecoder.h"

namespace {

using win::TextEncoding;

std::string Encode(const std::string& utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t oLeft = out.size();
  const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
  EXPECT_NE(r, static_cast<std::size_t>(-1)) << "the sample has no " << to << " form";
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}

std::string EucToJis(const std::string& euc) {
  enum { kAscii, kKanji, kKana } set = kAscii;
  std::string out;
  auto to = [&](decltype(set) next, const char* escape) {
    if (set != next) out += escape;
    set = next;
  };
  for (std::size_t i = 0; i < euc.size(); ++i) {
    const auto b = static_cast<unsigned char>(euc[i]);
    if (b == 0x8E) {
      to(kKana, "\x1B(I");
      out += static_cast<char>(euc[++i] & 0x7F);
    } else if (b >= 0xA1) {
      to(kKanji, "\x1B$B");
      out += static_cast<char>(b & 0x7F);
      out += static_cast<char>(euc[++i] & 0x7F);
    } else {
      to(kAscii, "\x1B(B");
      out += static_cast<char>(b);
    }
  }
  to(kAscii, "\x1B(B");
  return out;
}

const char* Name(TextEncoding e) {
  switch (e) {
    case TextEncoding::kAuto: return "auto";
    case TextEncoding::kShiftJis: return "CP932";
    case TextEncoding::kEucJp: return "EUC-JP";
    case TextEncoding::kJis: return "JIS";
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf16: return "UTF-16";
  }
  return "?";
}

struct Sample {
  const char* kind;
  std::string text;
};

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"typical readme",
       "＝＝＝ 夏の夜の夢 ～ MIDIデータ集 ＝＝＝\r\n\r\n"
       "このアーカイブには、ＧＳ音源用のMIDIファイルが入っています。\r\n"
       "演奏には Roland SC-55 以上を推奨します。\r\n\r\n"
       "曲目：\r\n"
       "  01 夏の夜の夢 －序曲－\r\n"
       "  02 月光のワルツ\r\n\r\n"
       "転載は自由ですが、連絡をいただけると嬉しいです。\r\n"},
      {"two-line note", "作曲：山田太郎\r\n編曲：鈴木花子\r\n"},
      {"mostly English readme",
       "ORCHESTRA MIDI COLLECTION version 1.2\r\n"
       "This archive holds 12 songs for GS modules. Play them with any\r\n"
       "player that sends a GS reset first. Copy freely; do not sell.\r\n"
       "日本語の説明は下にあります。\r\n"
       "Contact: someone@example.jp\r\n"},
      {"list with NEC characters", "①序曲\r\n②第Ⅲ楽章\r\n③終曲\r\n制作：㈱オーケストラ\r\n"},
      {"title of 9 characters", "交響曲第九番ニ短調"},
      {"title of 3 characters", "夜想曲"},
      {"half-width kana title", "ﾖｱｹﾉﾃｰﾏ"},
  };
  return samples;
}

// Each sample in each encoding, with a trailing Ctrl-Z on the CP932 forms as
// DOS editors wrote them. The half-width kana title in EUC-JP is the sample
// that reads almost as well in CP932 (each 0x8E and its byte is a kanji
// there); it must come out right too.
TEST(TextDecoder, TellsAndDecodesEveryKindOfTextInEveryEncoding) {
  struct Form {
    TextEncoding encoding;
    std::string (*make)(const std::string&);
  };
  const Form forms[] = {
      {TextEncoding::kShiftJis, [](const std::string& s) { return Encode(s, "CP932") + "\x1A"; }},
      {TextEncoding::kEucJp, [](const std::string& s) { return Encode(s, "EUC-JP-MS"); }},
      {TextEncoding::kJis, [](const std::string& s) { return EucToJis(Encode(s, "EUC-JP-MS")); }},
      {TextEncoding::kUtf8, [](const std::string& s) { return s; }},
      {TextEncoding::kUtf16, [](const std::string& s) { return "\xFF\xFE" + Encode(s, "UTF-16LE"); }},
  };
  int legacyRight = 0;
  int legacy = 0;
  for (const Sample& sample : Samples()) {
    for (const Form& form : forms) {
      const std::string bytes = form.make(sample.text);
      const TextEncoding told = win::DetectTextEncoding(win::TextBody(bytes));
      const std::string text = win::DecodeText(bytes);
      const bool right = told == form.encoding && text == sample.text;
      if (form.encoding != TextEncoding::kUtf16) {
        ++legacy;
        legacyRight += right ? 1 : 0;
      }
      EXPECT_EQ(Name(told), std::string(Name(form.encoding))) << sample.kind;
      EXPECT_EQ(text, sample.text) << sample.kind << " in " << Name(form.encoding);
    }
  }
  EXPECT_EQ(legacy, 28);
  EXPECT_EQ(legacyRight, 28);
}

// Each encoding chosen by hand decodes its form of the readme, and a form
// read in the wrong encoding still gives valid UTF-8.
TEST(TextDecoder, AChosenEncodingIsUsedAsItIs) {
  const std::string& readme = Samples()[0].text;
  const std::pair<TextEncoding, std::string> forms[] = {
      {TextEncoding::kShiftJis, Encode(readme, "CP932")},
      {TextEncoding::kEucJp, Encode(readme, "EUC-JP-MS")},
      {TextEncoding::kJis, EucToJis(Encode(readme, "EUC-JP-MS"))},
      {TextEncoding::kUtf8, "\xEF\xBB\xBF" + readme},
      {TextEncoding::kUtf16, "\xFE\xFF" + Encode(readme, "UTF-16BE")},
      {TextEncoding::kUtf16, Encode(readme, "UTF-16LE")},  // no mark: little endian
  };
  for (const auto& [encoding, bytes] : forms) {
    const win::DecodedText decoded = win::DecodeTextAs(bytes, encoding);
    EXPECT_EQ(decoded.text, readme) << Name(encoding);
    EXPECT_EQ(decoded.encoding, encoding);
    for (const auto& [other, unused] : forms) {
      EXPECT_TRUE(win::IsUtf8(win::DecodeTextAs(bytes, other).text))
          << Name(encoding) << " as " << Name(other);
    }
  }
}

TEST(TextDecoder, DecodingsKeepWhatTheEraWrote) {
  struct Row {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string text;
  };
  const std::string r(win::kReplacementCharacter);
  const Row rows[] = {
      {"CP932 wave dash and minus", "\x81\x60\x81\x7C", TextEncoding::kShiftJis, "～－"},
      {"CP932 NEC and IBM", "\x87\x40\x87\x54\xFA\x40", TextEncoding::kShiftJis, "①Ⅰⅰ"},
      {"PC-98 two-byte half-width", "\x85\x60\x85\x7B\x85\xAF", TextEncoding::kShiftJis, "A¥ｱ"},
      {"NUL in the middle", std::string("\x93\xfa\x96\x7b\x00\x8c\xea", 7), TextEncoding::kShiftJis,
       std::string("日本\0語", 10)},
      {"EUC-JP NEC characters", "\xAD\xA1\xAD\xEA\xA1\xC1", TextEncoding::kEucJp, "①㈱～"},
      {"EUC-JP half-width kana", "\x8E\xB6\x8E\xC5", TextEncoding::kEucJp, "ｶﾅ"},
      {"EUC-JP JIS X 0212", "\x8F\xB0\xA1", TextEncoding::kEucJp, "丂"},
      {"JIS of 1978", "\x1B$@\x30\x21\x1B(J!", TextEncoding::kJis, "亜!"},
      {"JIS with SO and SI kana", "\x1B$B\x24\x22\x0E\x36\x45\x0F\x24\x24\x1B(B", TextEncoding::kJis,
       "あｶﾅい"},
      {"JIS with 8-bit kana", "\x1B(B\xB6\xC5", TextEncoding::kJis, "ｶﾅ"},
      {"JIS NEC row", "\x1B$B\x2D\x21\x2D\x6A\x1B(B", TextEncoding::kJis, "①㈱"},
      {"JIS line ends in two-byte mode", "\x1B$B\x24\x22\r\n\x24\x24", TextEncoding::kJis, "あ\r\nい"},
      {"JIS cut pair", "\x1B$B\x24", TextEncoding::kJis, r},
      {"JIS 8-bit junk", "\x1B$B\x24\x22\x80", TextEncoding::kJis, "あ" + r},
      {"UTF-8 bad bytes", "a\xC0\xAF\xE6\x97", TextEncoding::kUtf8, "a" + r + r + r + r},
      {"UTF-16 lone surrogate", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), TextEncoding::kUtf16, r + "A"},
      {"UTF-16 odd byte", std::string("\xFF\xFE\x41\x00\x42", 5), TextEncoding::kUtf16, "A" + r},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(win::DecodeTextAs(row.bytes, row.encoding).text, row.text) << row.name;
  }
}

TEST(TextDecoder, TellsTheEncodingOfShortAndOddTexts) {
  struct Row {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
  };
  const Row rows[] = {
      {"empty", "", TextEncoding::kUtf8},
      {"ascii", "README\r\n", TextEncoding::kUtf8},
      {"utf-8 mark alone", "\xEF\xBB\xBF", TextEncoding::kUtf8},
      {"utf-16 big-endian mark", "\xFE\xFF\x30\x42", TextEncoding::kUtf16},
      {"one kanji in CP932", "\x8B\xC8", TextEncoding::kShiftJis},
      {"one hiragana in EUC-JP", "\xA4\xA2", TextEncoding::kEucJp},
      // Two half-width kana or one kanji: CP932, the more common.
      {"one EUC-JP kanji", "\xB6\xCA", TextEncoding::kShiftJis},
      {"one half-width kana", "\xB6", TextEncoding::kShiftJis},
      {"an escape of some other kind", "\x1B[1mbold\x1B[0m \x8B\xC8", TextEncoding::kShiftJis},
      {"overlong UTF-8 is no UTF-8", "\xC0\xAF", TextEncoding::kShiftJis},
      {"one byte of no character", "\xFF", TextEncoding::kShiftJis},
  };
  for (const Row& row : rows)
    EXPECT_STREQ(Name(win::DetectTextEncoding(row.bytes)), Name(row.encoding)) << row.name;
}

// Kanji whose two EUC-JP bytes are both half-width kana in CP932, with two
// hiragana after every five: the two readings score the same. A long text
// goes to uchardet, which knows the EUC-JP; a short one is taken for CP932.
TEST(TextDecoder, AnEvenTextIsLeftToUchardetWhenLong) {
  const std::string even = Encode(
      "学校生社明うえ音楽奏曲編えお曲間学校生おか社明音楽奏かき曲編曲間学きく校生社明音くけ楽奏曲編曲けこ"
      "間学校生社こさ明音楽奏曲さし編曲間学校しす生社明音楽すせ奏曲編曲間せそ学校生社明そた音楽奏曲編たち"
      "曲間学校生ちつ社明音楽奏つて曲編曲間学てと校生社明音とう楽奏曲編曲うえ間学校生社えお",
      "EUC-JP-MS");
  EXPECT_STREQ(Name(win::DetectTextEncoding(even)), "EUC-JP");
  EXPECT_STREQ(Name(win::DetectTextEncoding(even.substr(0, 20))), "CP932");
}

// Random bytes, every single byte, and a text whose lines alternate between
// CP932 and EUC-JP: valid UTF-8 with replacements, and the lines of the
// encoding told come through.
TEST(TextDecoder, BadAndMixedBytesGiveValidUtf8) {
  std::mt19937 random(24);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string decoded = win::DecodeText(noise);
  EXPECT_TRUE(win::IsUtf8(decoded));
  EXPECT_NE(decoded.find(win::kReplacementCharacter), std::string::npos);
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    for (TextEncoding e : {TextEncoding::kAuto, TextEncoding::kShiftJis, TextEncoding::kEucJp,
                           TextEncoding::kJis, TextEncoding::kUtf8, TextEncoding::kUtf16}) {
      EXPECT_TRUE(win::IsUtf8(win::DecodeTextAs(one, e).text)) << b << " as " << Name(e);
    }
  }
  std::string mixed;
  for (int i = 0; i < 50; ++i) {
    mixed += Encode("これはシフトJISの行です。\r\n", "CP932");
    if (i % 5 == 0) mixed += Encode("これはEUCの行です。\r\n", "EUC-JP-MS");
  }
  const win::DecodedText text = win::DecodeTextAs(mixed, TextEncoding::kAuto);
  EXPECT_EQ(text.encoding, TextEncoding::kShiftJis);
  EXPECT_TRUE(win::IsUtf8(text.text));
  EXPECT_NE(text.text.find("これはシフトJISの行です。\r\n"), std::string::npos);
}

}  // namespace
