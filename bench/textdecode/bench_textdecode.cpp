// The text decoder on a whole file, as the viewer reads one: the encoding
// told from the bytes, then the text decoded; the UTF-8 goes to standard
// output.
//
//   bench_textdecode FILE           decode FILE
//   bench_textdecode readme BYTES   write a Japanese readme of about BYTES
//                                   bytes of UTF-8 (CRLF lines) to stdout
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/win/TextDecoder.h"

namespace {

const char* const kParagraphs[] = {
    "＝＝＝ 夏の夜の夢 ～ MIDIデータ集 Vol.%d ＝＝＝\r\n\r\n",
    "このアーカイブには、ＧＳ音源用のMIDIファイルが入っています。演奏には Roland SC-55 "
    "以上を推奨します。\r\n",
    "①序曲　②第Ⅲ楽章　③終曲（㈱オーケストラ制作）\r\n",
    "ﾃﾞｰﾀの転載は自由ですが、ﾊﾟｿｺﾝ通信で公開する場合は連絡をいただけると嬉しいです。\r\n",
    "　曲目：夏の夜の夢 －序曲－、月光のワルツ、交響曲第九番ニ短調より抜粋\r\n",
    "Changes in version 1.%d: fixed the tempo of track 3, added a GS reset at the start.\r\n",
    "不具合や感想がありましたら、下記のアドレスまでメールで送って下さい。\r\n\r\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "readme") {
    const long want = std::atol(argv[2]);
    long written = 0;
    char line[512];
    for (int n = 1; written < want; ++n) {
      for (const char* p : kParagraphs) {
        const int len = std::snprintf(line, sizeof line, p, n);
        std::fwrite(line, 1, static_cast<std::size_t>(len), stdout);
        written += len;
      }
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_textdecode FILE | bench_textdecode readme BYTES\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  in.seekg(0, std::ios::end);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string text = win::DecodeText(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
