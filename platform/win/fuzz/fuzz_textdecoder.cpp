// Feeds arbitrary bytes to the text decoder: told and decoded in every
// encoding, the result must be valid UTF-8 and the encoding told must be
// the one used; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/win/TextDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const win::TextEncoding told = win::DetectTextEncoding(bytes);
  if (told == win::TextEncoding::kAuto) __builtin_trap();
  if (win::DecodeTextAs(bytes, win::TextEncoding::kAuto).encoding != told) __builtin_trap();
  for (win::TextEncoding e :
       {win::TextEncoding::kAuto, win::TextEncoding::kShiftJis, win::TextEncoding::kEucJp,
        win::TextEncoding::kJis, win::TextEncoding::kUtf8, win::TextEncoding::kUtf16}) {
    if (!win::IsUtf8(win::DecodeTextAs(bytes, e).text)) __builtin_trap();
    if (!win::IsUtf8(win::DecodeTextAs(bytes, e, "_").text)) __builtin_trap();
  }
  if (!win::IsUtf8(win::DecodeText(bytes))) __builtin_trap();
  return 0;
}
