#include "app/Umemo.h"

#include <iconv.h>

#include <cerrno>

#include "app/Umemo.dfm.h"
#include "platform/vcl/FileStream.h"

TFMemo* FMemo = nullptr;

TFMemo::TFMemo(vcl::TComponent* owner) : vcl::TForm(owner) {
  vcl::ReadForm(*this, FMemoFormData());
  DoCreate();
}

TFMemo::~TFMemo() {
  DestroyHandle();
  DestroyComponents();
}

void TFMemo::BCloseClick(vcl::TObject* /*Sender*/) { Hide(); }

void TFMemo::FormKeyUp(vcl::TObject* /*Sender*/, win::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == win::VK_ESCAPE) Hide();
}

void TFMemo::ShowText(const std::string& FileName) {
  std::string bytes;
  {
    vcl::TFileStream stream(FileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    bytes = stream.ReadAll();
  }
  Memo1->SetText(DecodeText(bytes));
  SetCaption(FileName);
  Show();
}

namespace {

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF).
bool IsUtf8(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      const unsigned min = k == 1 ? lo : 0x80;
      const unsigned max = k == 1 ? hi : 0xBF;
      if (c < min || c > max) return false;
    }
    i += len;
  }
  return true;
}

std::string FromCp932(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 16);
  char buffer[4096];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or cut byte: show it as U+FFFD and go on after it.
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string DecodeText(const std::string& bytes) {
  if (IsUtf8(bytes)) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    return bytes;
  }
  return FromCp932(bytes);
}
