#include "platform/archivers/common/NameCodec.h"

#include "platform/win/Text.h"

namespace archiver {

namespace {

// What a byte that reads as nothing becomes in a member name.
constexpr std::string_view kNameReplacement = "_";

}  // namespace

bool IsValidUtf8(std::string_view text) { return win::IsUtf8(text); }

std::string MemberNameToUtf8(std::string_view raw, bool markedUtf8) {
  if (markedUtf8 && win::IsUtf8(raw)) return std::string(raw);
  bool ascii = true;
  for (char c : raw) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  if (ascii) return std::string(raw);
  return win::Cp932ToUtf8(raw, kNameReplacement);
}

std::string GuessNameToUtf8(std::string_view raw) { return win::ToUtf8(raw, kNameReplacement); }

}  // namespace archiver
