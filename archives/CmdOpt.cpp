/*
 * Builds command text by appending only. The typed helpers drop values that are not given, and
 * string, file and folder words pass through AddStr for quoting before Add puts them in the text.
 */
#include "archives/CmdOpt.h"

#include "archives/ArchiverTypes.h"
#include "archives/FILTERS.h"
#include "platform/win/Paths.h"

void TCmdOpt::Add(const std::string& S) {
  FCmdLine += ' ';
  FCmdLine += S;
}

std::string QuotedWord(const std::string& Text) {
  std::string word = "\"";
  for (char c : Text) {
    // The text a"b becomes "a""b".
    if (c == '"') word += '"';
    word += c;
  }
  word += '"';
  return word;
}

void TCmdOpt::AddStr(const std::string& Name, const std::string& Value) {
  if (Value == UnsetStr) return;
  Add(QuotedWord(Name.empty() ? Value : "-" + Name + Value));
}

void TCmdOpt::AddInt(const std::string& Name, std::int32_t Value) {
  // Zero is a given value: name "a" with 0 adds -a0.
  if (Value == -1) return;
  Add("-" + Name + std::to_string(Value));
}

void TCmdOpt::AddList(const std::string& Name, const vcl::TStrings& List) {
  const int count = List.Count();
  for (int i = 0; i < count; ++i) AddFile(Name, List.Get(i));
}

void TCmdOpt::AddFile(const std::string& Name, const std::string& FileName) { AddStr(Name, FileName); }

void TCmdOpt::AddDir(const std::string& Name, const std::string& Dir) {
  if (Dir.empty() || Dir == UnsetStr) return;
  // LastChar keeps a separator byte that is only the second half of a two-byte character from
  // counting, so such a folder still gets its separator.
  if (LastChar(Dir) == win::PathDelim) {
    AddFile(Name, Dir);
  } else {
    AddFile(Name, Dir + win::PathDelim);
  }
}
