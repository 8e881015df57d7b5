/*
 * Builds search, copying and the text forms of a string list on the virtual calls Count, Get,
 * Insert and Clear, so a list that keeps its items in a control gets them too. The readers
 * SetCommaText and SetText empty the list, then pass each parsed item to Add, which ends in
 * Insert. TStringList supplies plain vector storage and checks an index before it touches the
 * vector.
 */
#include "platform/vcl/Strings.h"

#include "platform/vcl/FileStream.h"
#include "platform/win/CodePage.h"

namespace vcl {

namespace {

// Steps over one character: two bytes for a lead byte of the code page.
std::size_t NextChar(const std::string& s, std::size_t i) {
  // A lead byte at the very end has no partner and counts as one byte, so the step never passes
  // s.size().
  if (i < s.size() && win::IsDBCSLeadByte(static_cast<win::BYTE>(s[i])) && i + 1 < s.size()) return i + 2;
  return i + 1;
}

bool IsBlank(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 1 && b <= ' ';
}

// Reads a quoted item starting at the quote at `i`; "" inside stands for one
// quote. Returns the item and leaves `i` after the closing quote (or at the
// end when it is missing).
std::string ExtractQuoted(const std::string& s, std::size_t& i) {
  // For "a""b" from i = 0 this returns a"b and leaves i at 6.
  std::string out;
  ++i;  // opening quote
  while (i < s.size()) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        out += '"';
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    const std::size_t next = NextChar(s, i);
    out.append(s, i, next - i);
    i = next;
  }
  return out;
}

}  // namespace

int TStrings::Add(const std::string& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

void TStrings::AddStrings(const TStrings& strings) {
  // Read once up front, so adding a list to itself doubles it instead of never ending.
  const int n = strings.Count();
  for (int i = 0; i < n; ++i) Add(strings.Get(i));
}

int TStrings::IndexOf(const std::string& s) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (Get(i) == s) return i;
  }
  return -1;
}

std::string TStrings::CommaText() const {
  const int n = Count();
  // Without this case, one empty item would be written like an empty list and read back as none.
  if (n == 1 && Get(0).empty()) return "\"\"";
  std::string result;
  for (int i = 0; i < n; ++i) {
    std::string s = Get(i);
    bool needsQuotes = false;
    for (std::size_t p = 0; p < s.size(); p = NextChar(s, p)) {
      const auto b = static_cast<unsigned char>(s[p]);
      if (b <= ' ' || s[p] == '"' || s[p] == ',') {
        needsQuotes = true;
        break;
      }
    }
    if (needsQuotes) {
      std::string quoted = "\"";
      for (char c : s) {
        quoted += c;
        if (c == '"') quoted += '"';
      }
      quoted += '"';
      s = quoted;
    }
    if (i > 0) result += ',';
    result += s;
  }
  return result;
}

void TStrings::SetCommaText(const std::string& text) {
  Clear();
  std::size_t i = 0;
  // A NUL byte ends the text, as it ends the class library's strings.
  const std::string s = text.substr(0, text.find('\0'));
  while (i < s.size() && IsBlank(s[i])) ++i;
  // The text a,,b gives a, an empty item and b; the text a b gives two items, since blanks
  // separate as well.
  while (i < s.size()) {
    std::string item;
    if (s[i] == '"') {
      item = ExtractQuoted(s, i);
    } else {
      const std::size_t start = i;
      while (i < s.size() && static_cast<unsigned char>(s[i]) > ' ' && s[i] != ',') i = NextChar(s, i);
      item = s.substr(start, i - start);
    }
    Add(item);
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == ',') {
      do {
        ++i;
      } while (i < s.size() && IsBlank(s[i]));
    }
  }
}

std::string TStrings::Text() const {
  std::string result;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    result += Get(i);
    result += '\n';
  }
  return result;
}

void TStrings::SetText(const std::string& text) {
  Clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    Add(text.substr(start, i - start));
    // CR is tested before LF so that CR LF counts as one break; LF CR makes two, with an empty
    // item between.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  // The file is read in full before SetText clears the list, so a failed open keeps the old items.
  SetText(stream.ReadAll());
}

void TStrings::Assign(const TPersistent* source) {
  if (const auto* strings = dynamic_cast<const TStrings*>(source)) {
    // Clearing first would empty the source as well.
    if (strings == this) return;
    Clear();
    AddStrings(*strings);
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::CheckIndex(int index, int limit) const {
  // The limit is exclusive; Insert passes Count() + 1, so an index equal to Count appends.
  if (index < 0 || index >= limit) throw EListError(FormatMessage(msg::ListIndexError, index));
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return items_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const std::string& s) {
  CheckIndex(index, Count());
  items_[static_cast<std::size_t>(index)] = s;
}

void TStringList::Insert(int index, const std::string& s) {
  CheckIndex(index, Count() + 1);
  items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
}

}  // namespace vcl
