// The box of a failed unpacking: each shared form of the libraries' lines in
// Japanese, the library's text kept as a line of detail where it says more,
// and the result code when there are no lines.
#include <gtest/gtest.h>

#include <string>

#include "app/UnpackReport.h"
#include "platform/archivers/ArchiverApi.h"

namespace {

// Each row goes through UnpackLine alone, so a row depends on no other and its place in the table
// does not matter.
TEST(UnpackReport, EveryFormOfLineReadsInJapanese) {
  struct Row {
    std::string line;
    // Empty for lines that report progress or success, which the user is not told about. Where a
    // detail follows, it is the whole library line after a newline and two spaces.
    std::string told;
  };
  // Member names stay whole, folders included, while the path of an archive is cut to its last
  // part: /w/x.lzh reads as x.lzh. Names may hold ": " themselves, so cutting at the first one is
  // not enough: "refused a: b.mid: ..." must yield a: b.mid, not a.
  const Row rows[] = {
      {"extracted a.mid", ""},
      {"kept existing a.mid", ""},
      {"ok a.mid", ""},
      {"3 file(s) extracted", ""},
      {"refused ../x.mid: '..' step", "../x.mid は上のフォルダを指す名前のため、展開しませんでした"},
      {"refused /etc/x: absolute path", "/etc/x は絶対パスの名前のため、展開しませんでした"},
      {"refused C:x: drive letter", "C:x はドライブ名のついた名前のため、展開しませんでした"},
      {"refused a/b/c: too many folder steps", "a/b/c はフォルダが深すぎる名前のため、展開しませんでした"},
      {"refused a: b.mid: a link or a file stands on the way: a: b/",
       "a: b.mid は途中にリンクかファイル (a: b/) があるもののため、展開しませんでした"},
      {"refused out: link to ../victim leaves the destination",
       "out は作業フォルダの外 (../victim) を指すリンクのため、展開しませんでした"},
      {"refused h: hard link to /etc/passwd leaves the destination",
       "h は作業フォルダの外 (/etc/passwd) を指すリンクのため、展開しませんでした"},
      {"refused x: something new", "x は展開しませんでした\n  refused x: something new"},
      {"skipped fifo: not a file, folder or link",
       "fifo はファイルでもフォルダでもリンクでもないもののため、飛ばしました"},
      {"skipped e.mid: encrypted", "e.mid は飛ばしました\n  skipped e.mid: encrypted"},
      {"damaged a.mid: CRC mismatch", "a.mid は壊れています\n  damaged a.mid: CRC mismatch"},
      {"damaged archive: /w/a.lzh: a member header cannot be read",
       "書庫が壊れています\n  damaged archive: /w/a.lzh: a member header cannot be read"},
      {"stopped: more than 1048576 members (budget)", "ファイルが 1048576 個を超えたため、解凍を止めました"},
      {"stopped: more than 4294967296 bytes to write (budget)",
       "解凍する大きさが 4294967296 バイトを超えたため、解凍を止めました"},
      {"stopped: more than 10 bytes decompressed (budget)",
       "解凍する大きさが 10 バイトを超えたため、解凍を止めました"},
      {"stopped: more than 300 seconds (budget)", "解凍に 300 秒を超えてかかったため、解凍を止めました"},
      {"stopped: a/b: too many folder steps (budget)", "a/b はフォルダが深すぎるため、解凍を止めました"},
      {"stopped: something new (budget)",
       "解凍できる量を超えたため、解凍を止めました\n  stopped: something new (budget)"},
      {"(99990 progress lines left out)", ""},
      {"stopped: out of memory", "メモリが足りないため、解凍を止めました"},
      {"no member matches none.mid", "none.mid に当たるファイルが書庫にありません"},
      {"self-extracting archives are not supported", "自己解凍書庫は扱えません"},
      {"/w/x.lzh: not an LZH archive", "x.lzh は LZH 書庫ではありません"},
      {"/w/x.arj: not an ARJ archive", "x.arj は ARJ 書庫ではありません"},
      {"cannot open /w/x.lzh: No such file or directory",
       "x.lzh を開けません\n  cannot open /w/x.lzh: No such file or directory"},
      {"cannot write a.mid: No space left on device",
       "a.mid に書き込めません\n  cannot write a.mid: No space left on device"},
      {"cannot read /w/t.zip: Truncated ZIP file header",
       "t.zip を読めません\n  cannot read /w/t.zip: Truncated ZIP file header"},
      {"arj: Bad header", "ライブラリからの報告\n  arj: Bad header"},
  };
  for (const Row& row : rows) EXPECT_EQ(UnpackLine(row.line), row.told) << row.line;
}

TEST(UnpackReport, TheBoxCountsItemsAndFallsBackToTheCode) {
  // The extracted line must add nothing to the count: were it an item, the rest below would be 3,
  // not 2.
  std::string log = "extracted a.mid\n";
  for (int i = 0; i < 7; ++i) log += "refused ../" + std::to_string(i) + ": '..' step\n";
  const std::string box = UnpackReport("/x/y.lzh", ARCHIVER_ERROR_UNSAFE, log);
  // rfind from position 0 can match only at the start, so the first refusal must follow the
  // heading directly.
  EXPECT_EQ(box.rfind("書庫 y.lzh を完全には解凍できませんでした。\n../0 は", 0), 0u) << box;
  // Seven refusals less the 2 counted here leave five written out. The tail is 13 bytes in UTF-8:
  // the newline, 6 for ほか, a space, the digit, a space and 3 for 件.
  EXPECT_EQ(box.substr(box.size() - 13), "\nほか 2 件");
  EXPECT_EQ(box.find("extracted"), std::string::npos);
  // The explicit length 13 keeps the leading NUL and the 12 characters after it; without it the
  // string would be empty. The refusal behind the NUL is not told, and the box falls back to the
  // code's meaning.
  EXPECT_EQ(UnpackReport("/x/y.lzh", ARCHIVER_ERROR_WRITE, std::string("\0refused a: b", 13)),
            "書庫 y.lzh を完全には解凍できませんでした。\n作業フォルダに書き込めません\n  (結果 0x8005)");
  // A code with no meaning of its own still shows its hexadecimal value, and an archive name
  // without a folder is taken as it is.
  EXPECT_EQ(UnpackReport("y.lzh", 0x7777, ""),
            "書庫 y.lzh を完全には解凍できませんでした。\n原因不明のエラー\n  (結果 0x7777)");
}

}  // namespace
