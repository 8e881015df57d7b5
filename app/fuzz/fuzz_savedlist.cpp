// Feeds arbitrary bytes to the reader of the kept play list. Nothing may
// crash or hang; what it reads keeps its bounds (entries, their length, no
// NUL byte, selection and position in range), and writing it out and reading
// that again gives the same list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/SavedPlaylist.h"

namespace {

bool Same(const TSavedPlaylist& a, const TSavedPlaylist& b) {
  return a.kind == b.kind && a.entries == b.entries && a.selected == b.selected &&
         a.positionMs == b.positionMs &&
         (a.kind != TSavedPlaylist::Kind::kWork || a.workFolder == b.workFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = ParseSavedPlaylist(text);
  if (!list) return 0;
  if (list->entries.size() > kMaxSavedEntries || list->selected < -1 || list->positionMs < 0)
    __builtin_trap();
  for (const std::string& entry : list->entries) {
    if (entry.size() > kMaxSavedEntryBytes || entry.find('\0') != std::string::npos) __builtin_trap();
  }
  const auto again = ParseSavedPlaylist(FormatSavedPlaylist(*list));
  if (!again || !Same(*list, *again)) __builtin_trap();
  return 0;
}
