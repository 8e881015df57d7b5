/*
 * Keeps the encodings chosen by hand as key and name pairs in one INI section, newest first. KeyOf
 * turns a text's bytes into the key, which Find looks up and Remember moves to the front. CodeName
 * and ByName must stay inverse to each other, because the names written are the ones read back.
 */
#include "app/UmemoCodes.h"

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/vcl/IniFile.h"

namespace {

constexpr const char* kSection = "Codes";

// kAuto is left out: ByName returns it for a name it does not know, and such entries count as no
// choice.
constexpr win::TextEncoding kChoices[] = {win::TextEncoding::kShiftJis, win::TextEncoding::kEucJp,
                                          win::TextEncoding::kJis, win::TextEncoding::kUtf8,
                                          win::TextEncoding::kUtf16};

win::TextEncoding ByName(const std::string& name) {
  for (win::TextEncoding e : kChoices) {
    if (CodeName(e) == name) return e;
  }
  return win::TextEncoding::kAuto;
}

}  // namespace

std::string CodeName(win::TextEncoding encoding) {
  switch (encoding) {
    case win::TextEncoding::kAuto: return "自動";
    case win::TextEncoding::kShiftJis: return "Shift_JIS";
    case win::TextEncoding::kEucJp: return "EUC-JP";
    case win::TextEncoding::kJis: return "JIS";
    case win::TextEncoding::kUtf8: return "UTF-8";
    case win::TextEncoding::kUtf16: return "UTF-16";
  }
  return "自動";
}

std::string TCodeMemory::KeyOf(std::string_view bytes) {
  // FNV-1a, 64 bits.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : bytes) {
    // Without the cast, bytes from 0x80 up could be sign-extended and change the hash, and stored
    // keys would no longer match.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  // Holds 16 hex digits, a dash, up to 20 digits of size and the final zero: 38 characters at
  // most.
  char key[48];
  std::snprintf(key, sizeof key, "%016" PRIx64 "-%zu", hash, bytes.size());
  return key;
}

win::TextEncoding TCodeMemory::Find(const std::string& key) const {
  for (const auto& [name, value] : vcl::TIniFile(fileName_).ReadSection(kSection)) {
    if (name == key) return ByName(value);
  }
  return win::TextEncoding::kAuto;
}

void TCodeMemory::Remember(const std::string& key, win::TextEncoding encoding) {
  vcl::TIniFile ini(fileName_);
  std::vector<std::pair<std::string, std::string>> kept;
  // The new choice goes in first, so with 200 older entries the loop stops after 199 and the
  // oldest falls out.
  if (encoding != win::TextEncoding::kAuto) kept.emplace_back(key, CodeName(encoding));
  for (auto& entry : ini.ReadSection(kSection)) {
    if (kept.size() >= kLimit) break;
    // Skipping the old entry for this key prevents duplicates, and is also how kAuto forgets a
    // text.
    if (entry.first != key && ByName(entry.second) != win::TextEncoding::kAuto)
      kept.push_back(std::move(entry));
  }
  ini.WriteSection(kSection, kept);
}
