// Fuzz target for the wildcard matcher of the file search. The input is a
// name and a mask separated by a NUL byte, matched in both code pages; the
// first byte's low bit chooses the code page. Besides not crashing: a name
// (without "*", "?" or NUL) matches itself, "*" and "*.*".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/win/CodePage.h"
#include "platform/win/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  win::SetACP((data[0] & 1) != 0 ? win::CP_SHIFTJIS : win::CP_UTF8);
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = input.find('\0');
  const std::string_view name = input.substr(0, split);
  const std::string_view mask =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  (void)win::MatchesMask(name, mask);
  if (!name.empty() && name.find_first_of("*?") == std::string_view::npos) {
    if (!win::MatchesMask(name, name) || !win::MatchesMask(name, "*") || !win::MatchesMask(name, "*.*")) {
      std::abort();
    }
  }
  return 0;
}
