// Fuzz target for the INI text model. The input is a key setting and a text:
// the first byte chooses the section, key and value from small, clean
// alphabets; the rest is the INI text. Whatever the text, parsing, looking up
// and rendering must not crash, and after Set the key reads back as set, also
// after a render and a new parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/vcl/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kSections[] = {"Bounds", "bounds", "s", "", "x y", "\xE8\xA1\xA8"};
  static const char* const kKeys[] = {"Fmain.Bounds", "k", "K", "a b", "\xE8\xA1\xA8"};
  static const char* const kValues[] = {"1,2,3,4", "", "v", "a=b", "x;y"};
  const std::uint8_t choice = data[0];
  const std::string section = kSections[choice % 6];
  const std::string key = kKeys[(choice / 6) % 5];
  const std::string value = kValues[(choice / 30) % 5];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  vcl::ini::Document document = vcl::ini::Parse(text);
  (void)vcl::ini::Find(document, section, key);
  vcl::ini::Set(document, section, key, value);
  if (vcl::ini::Find(document, section, key) != value) std::abort();
  const vcl::ini::Document again = vcl::ini::Parse(vcl::ini::Render(document));
  if (vcl::ini::Find(again, section, key) != value) std::abort();
  return 0;
}
