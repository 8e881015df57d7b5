/*
 * Turns an archiver's log and result code into the Japanese text of a failure message.
 * UnpackReport cuts the log into lines and passes each to UnpackLine, which matches it against the
 * library's fixed English forms, with SplitReason and RefusalReason taking apart lines about
 * single members. An empty string means there is nothing to tell. Only when no line yields an item
 * does the report fall back on UnpackResult. The matching is by exact wording, so a changed form
 * in the library lands in the general fallback.
 */
#include "app/UnpackReport.h"

#include <cstdio>
#include <string_view>

#include "platform/archivers/ArchiverApi.h"
#include "platform/win/Paths.h"

namespace {

// substr clips at the end of s, so a text shorter than the prefix compares unequal.
bool Starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool Ends(std::string_view s, std::string_view suffix) {
  // The size is tested first, as the subtraction would wrap around for a text shorter than the
  // suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The library's line as the detail below a Japanese one.
std::string WithDetail(const std::string& japanese, const std::string& line) {
  return japanese + "\n  " + line;
}

// Why a member was refused, in Japanese; "" for a reason of no known form.
std::string RefusalReason(const std::string& why) {
  struct Known {
    const char* why;
    const char* japanese;
  };
  static const Known known[] = {
      {"'..' step", "上のフォルダを指す名前"},
      {"absolute path", "絶対パスの名前"},
      {"drive letter", "ドライブ名のついた名前"},
      {"empty name", "空の名前"},
      {"too many folder steps", "フォルダが深すぎる名前"},
      {"zero byte in name", "0 のバイトを含む名前"},
      {"not a file, folder or link", "ファイルでもフォルダでもリンクでもないもの"},
  };
  for (const Known& k : known) {
    if (why == k.why) return k.japanese;
  }
  const std::string onTheWay = "a link or a file stands on the way: ";
  if (Starts(why, onTheWay)) return "途中にリンクかファイル (" + why.substr(onTheWay.size()) + ") があるもの";
  for (const char* link : {"hard link to ", "link to "}) {
    if (Starts(why, link) && Ends(why, " leaves the destination")) {
      // The target lies between the prefix and the 23 characters of " leaves the destination". For
      // "link to ../x leaves the destination", 35 - 8 - 23 = 4 characters remain: "../x".
      const std::size_t from = std::string_view(link).size();
      return "作業フォルダの外 (" + why.substr(from, why.size() - from - 23) + ") を指すリンク";
    }
  }
  return {};
}

// "NAME: WHY" split at the last ": " (names may hold ": " themselves, the
// reasons of known forms do not, except the link on the way).
bool SplitReason(const std::string& rest, std::string& name, std::string& why) {
  // This form is looked for first because its reason holds a ": " of its own, where rfind would
  // cut too late. "a/b: a link or a file stands on the way: a" gives the name "a/b" and keeps the
  // rest whole as the reason.
  std::size_t colon = rest.find(": a link or a file stands on the way: ");
  if (colon == std::string::npos) colon = rest.rfind(": ");
  if (colon == std::string::npos) return false;
  name = rest.substr(0, colon);
  why = rest.substr(colon + 2);
  return true;
}

}  // namespace

std::string UnpackLine(const std::string& line) {
  // Progress and success lines give "", which UnpackReport neither shows nor counts.
  if (line.empty() || Starts(line, "extracted ") || Starts(line, "kept existing ") || Starts(line, "ok ") ||
      Ends(line, " file(s) extracted") || (Starts(line, "(") && Ends(line, " progress lines left out)")))
    return {};
  std::string name;
  std::string why;
  // The 8 is the length of "refused ", and of "skipped " and "damaged " below. A line with no ": "
  // to split at matches none of these branches and ends in the fallback at the bottom.
  if (Starts(line, "refused ") && SplitReason(line.substr(8), name, why)) {
    const std::string reason = RefusalReason(why);
    if (!reason.empty()) return name + " は" + reason + "のため、展開しませんでした";
    // The reason is not a known form, so the library's own line is kept as the detail.
    return WithDetail(name + " は展開しませんでした", line);
  }
  if (Starts(line, "skipped ") && SplitReason(line.substr(8), name, why)) {
    const std::string reason = RefusalReason(why);
    if (!reason.empty()) return name + " は" + reason + "のため、飛ばしました";
    return WithDetail(name + " は飛ばしました", line);
  }
  // Has to stand before the next test, which would take "archive" for a member's name.
  if (Starts(line, "damaged archive: ")) return WithDetail("書庫が壊れています", line);
  if (Starts(line, "damaged ") && SplitReason(line.substr(8), name, why))
    return WithDetail(name + " は壊れています", line);
  if (Starts(line, "stopped: ")) {
    unsigned long long n = 0;
    // Room for the 31 characters that %31s may store and the final zero.
    char kind[32] = {};
    // The line is written again from n and compared, so a conversion that
    // went wrong cannot pass for a number.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::sscanf(line.c_str(), "stopped: more than %llu members (budget)", &n) == 1 &&
        line == "stopped: more than " + std::to_string(n) + " members (budget)")
      return "ファイルが " + std::to_string(n) + " 個を超えたため、解凍を止めました";
    // The number comes from the program's own archiver libraries, in range.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::sscanf(line.c_str(), "stopped: more than %llu bytes %31s", &n, kind) == 2 &&
        Ends(line, " (budget)"))
      return "解凍する大きさが " + std::to_string(n) + " バイトを超えたため、解凍を止めました";
    // Written again from n and compared, as the members' line.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::sscanf(line.c_str(), "stopped: more than %llu seconds (budget)", &n) == 1 &&
        line == "stopped: more than " + std::to_string(n) + " seconds (budget)")
      return "解凍に " + std::to_string(n) + " 秒を超えてかかったため、解凍を止めました";
    const std::string tooDeep = ": too many folder steps (budget)";
    // The 9 is the length of "stopped: ", and the size test makes sure a name is left between the
    // two. "stopped: a/b: too many folder steps (budget)" has 44 characters, and 44 - 9 - 32 = 3
    // gives "a/b".
    if (Ends(line, tooDeep) && line.size() > 9 + tooDeep.size())
      return line.substr(9, line.size() - 9 - tooDeep.size()) + " はフォルダが深すぎるため、解凍を止めました";
    if (line == "stopped: out of memory") return "メモリが足りないため、解凍を止めました";
    // Any other stop is told in general words, with the original line below.
    return WithDetail("解凍できる量を超えたため、解凍を止めました", line);
  }
  if (Starts(line, "no member matches ")) return line.substr(18) + " に当たるファイルが書庫にありません";
  if (line == "self-extracting archives are not supported") return "自己解凍書庫は扱えません";
  for (const char* format : {"LZH", "ARJ"}) {
    const std::string suffix = std::string(": not an ") + format + " archive";
    if (Ends(line, suffix))
      return win::ExtractFileName(line.substr(0, line.size() - suffix.size())) + " は " + format +
             " 書庫ではありません";
  }
  struct Cannot {
    const char* verb;
    const char* japanese;
  };
  static const Cannot cannot[] = {
      {"read", "を読めません"},      {"open", "を開けません"},       {"use", "を使えません"},
      {"write", "に書き込めません"}, {"create", "を作成できません"}, {"unpack", "を解凍できません"},
  };
  for (const Cannot& c : cannot) {
    const std::string prefix = std::string("cannot ") + c.verb + " ";
    if (!Starts(line, prefix)) continue;
    std::string what = line.substr(prefix.size());
    // Drops the cause after the last ": " from the headline; it is still there in the detail line.
    if (SplitReason(what, name, why)) what = name;
    // Only absolute paths are cut to the file name; a member's relative path stays whole.
    if (!what.empty() && what[0] == '/') what = win::ExtractFileName(what);
    return WithDetail(what + " " + c.japanese, line);
  }
  // An unknown line is passed on rather than dropped, so a new message from the library still
  // reaches the user.
  return WithDetail("ライブラリからの報告", line);
}

std::string UnpackResult(std::int32_t Result) {
  switch (Result) {
    case 0: return {};
    case ARCHIVER_ERROR_COMMAND: return "ライブラリが指示を受け付けません";
    case ARCHIVER_ERROR_NOT_FOUND: return "書庫が見つからないか、読めません";
    case ARCHIVER_ERROR_DAMAGED: return "書庫が壊れているか、この形式の書庫ではありません";
    case ARCHIVER_ERROR_UNSAFE: return "作業フォルダの外に出るファイルは展開しませんでした";
    case ARCHIVER_ERROR_WRITE: return "作業フォルダに書き込めません";
    case ARCHIVER_ERROR_BUDGET: return "解凍できる量を超えたため、解凍を止めました";
    case ARCHIVER_ERROR_NOT_SUPPORTED: return "ライブラリはこの書庫を扱えません";
    case ARCHIVER_ERROR_NO_MATCH: return "指定のファイルが書庫にありません";
    case ARCHIVER_ERROR_ENCRYPTED: return "暗号化されたファイルは展開できません";
    default: break;
  }
  // An unknown code gives "" just as 0 does; UnpackReport replaces it with a general text and
  // prints the number.
  return {};
}

std::string UnpackReport(const std::string& ArchivePath, std::int32_t Result, const std::string& Output) {
  std::string report = "書庫 " + win::ExtractFileName(ArchivePath) + " を完全には解凍できませんでした。";
  const std::string log(Output.c_str());  // the buffer is zero-terminated
  int shown = 0;
  int more = 0;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    // The last line may lack its LF; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = log.size();
    const std::string item = UnpackLine(log.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    // An item with a detail line counts once. With 7 items, 5 are shown and the report ends in "ほか
    // 2 件".
    if (shown < kReportItems) {
      report += "\n" + item;
      ++shown;
    } else {
      ++more;
    }
  }
  if (more > 0) report += "\nほか " + std::to_string(more) + " 件";
  // The log told nothing usable, so the result code has to explain the failure.
  if (shown == 0) {
    char code[16];
    // The cast prints a negative code as its 32-bit pattern: -1 becomes 0xffffffff, 10 characters,
    // which fits.
    std::snprintf(code, sizeof code, "%#x", static_cast<unsigned>(Result));
    const std::string text = UnpackResult(Result);
    report += "\n" + (text.empty() ? std::string("原因不明のエラー") : text) + "\n  (結果 " + code + ")";
  }
  return report;
}
