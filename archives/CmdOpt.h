// TCmdOpt builds the text of one archiver command: every piece is appended
// with one blank in front of it, so the text reads " piece piece ...". A driver
// puts its command word directly in front of the text.
//
// Not-given values are skipped: an integer -1, a string equal to UnsetStr, and
// for folders also the empty string. File and folder names are quoted, with a
// switch's dash and name inside the quotes: "-wDIR/". A quote inside a name is
// written twice, so any name reaches the library as exactly its bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vcl/Persistent.h"
#include "platform/vcl/Strings.h"

// `Text` in double quotes, each quote inside written twice: one word of the
// libraries' command language (and one name of a response file).
std::string QuotedWord(const std::string& Text);

class TCmdOpt : public vcl::TObject {
 public:
  TCmdOpt() = default;

  const std::string& CmdLine() const { return FCmdLine; }

  // " " + S, also for an empty S.
  void Add(const std::string& S);
  // " \"-NameValue\"" (no dash when Name is empty), quotes inside doubled;
  // nothing for UnsetStr.
  void AddStr(const std::string& Name, const std::string& Value);
  // " -NameValue" in decimal; nothing for -1.
  void AddInt(const std::string& Name, std::int32_t Value);
  // AddFile for each item of List, first to last.
  void AddList(const std::string& Name, const vcl::TStrings& List);
  // AddStr of a file name.
  void AddFile(const std::string& Name, const std::string& FileName);
  // A folder word that always ends in the separator; nothing for an empty
  // folder or UnsetStr.
  void AddDir(const std::string& Name, const std::string& Dir);

 private:
  std::string FCmdLine;
};
