// Text decoding: UTF-8 validation and CP932 to UTF-8 with the caller's
// replacement for what does not read.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/Text.h"

namespace {

TEST(Text, Utf8Validation) {
  struct Row {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Row rows[] = {
      {"empty", "", true},
      {"ascii", "READ ME.TXT", true},
      {"japanese", "日本語", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"last code point", "\xF4\x8F\xBF\xBF", true},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"cut at the end", "ab\xE6\x97", false},
      {"lone continuation", "a\x80", false},
      {"no lead byte F5", "\xF5\x80\x80\x80", false},
      {"shift-jis", "\x8B\xC8.mid", false},
  };
  for (const Row& row : rows) EXPECT_EQ(win::IsUtf8(row.bytes), row.valid) << row.name;
}

TEST(Text, Cp932DecodesWithTheCallersReplacement) {
  struct Row {
    const char* name;
    std::string bytes;
    std::string shown;  // with U+FFFD
    std::string named;  // with "_"
  };
  const std::string r = std::string(win::kReplacementCharacter);
  const Row rows[] = {
      {"ascii", "a.mid", "a.mid", "a.mid"},
      {"kanji", "\x8B\xC8.mid", "曲.mid", "曲.mid"},
      {"trail byte is a backslash", "\x83\x5C", "ソ", "ソ"},
      {"half-width katakana", "\xB6\xC5", "ｶﾅ", "ｶﾅ"},
      // Code page 932's own mappings, which plain Shift-JIS lacks or maps
      // elsewhere.
      {"wave dash", "\x81\x60", "～", "～"},
      {"circled digit", "\x87\x40", "①", "①"},
      {"IBM extension", "\xFA\x40", "ⅰ", "ⅰ"},
      {"cut lead byte", "ab\x93", "ab" + r, "ab_"},
      {"lead byte before a space", "\x81 x", r + " x", "_ x"},
      {"bytes of no character", "\x80\xA0\xFD!", r + r + r + "!", "___!"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(win::Cp932ToUtf8(row.bytes, win::kReplacementCharacter), row.shown) << row.name;
    EXPECT_EQ(win::Cp932ToUtf8(row.bytes, "_"), row.named) << row.name;
    EXPECT_TRUE(win::IsUtf8(win::Cp932ToUtf8(row.bytes, win::kReplacementCharacter))) << row.name;
  }
}

// A text longer than the converter's buffer, with a character across each
// buffer boundary and a bad byte in the middle.
TEST(Text, Cp932LongTextComesOutWhole) {
  std::string bytes;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    bytes += "\x8B\xC8";
    expected += "曲";
    if (i == 1500) {
      bytes += '\xFD';
      expected += "_";
    }
  }
  EXPECT_EQ(win::Cp932ToUtf8(bytes, "_"), expected);
}

TEST(Text, ToUtf8KeepsUtf8AndReadsTheRestAsTheDecoderTells) {
  EXPECT_EQ(win::ToUtf8("曲.mid", "_"), "曲.mid");
  EXPECT_EQ(win::ToUtf8("\x8B\xC8.mid", "_"), "曲.mid");
  // Valid UTF-8 that is also valid CP932 stays UTF-8.
  EXPECT_EQ(win::ToUtf8("\xE6\x9B\xB2", "_"), "曲");
  EXPECT_EQ(win::ToUtf8("\xC0\xAF", "_"), "ﾀｯ") << "an overlong form is not UTF-8: it reads as CP932";
  // A name of a Unix archive of the time, in EUC-JP, and one in JIS.
  EXPECT_EQ(win::ToUtf8("\xA4\xB5\xA4\xAF\xA4\xE9.mid", "_"), "さくら.mid");
  EXPECT_EQ(win::ToUtf8("\x1B$B$5$/$i\x1B(B.mid", "_"), "さくら.mid");
}

}  // namespace
