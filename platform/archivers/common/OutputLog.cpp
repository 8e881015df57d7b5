#include "platform/archivers/common/OutputLog.h"

#include <cstring>

namespace archiver {

namespace {
constexpr std::size_t kMaxLog = 1u << 20;
}

void OutputLog::Line(std::string_view text) {
  if (text_.size() + text.size() + 1 > kMaxLog) {
    ++dropped_;
    return;
  }
  text_.append(text);
  text_ += '\n';
}

const std::string& OutputLog::Text() const {
  finished_ = text_;
  if (dropped_ > 0) finished_ += "(" + std::to_string(dropped_) + " more lines)\n";
  return finished_;
}

void OutputLog::CopyTo(char* out, uint32_t size) const { CopyOutput(Text(), out, size); }

void CopyOutput(std::string_view text, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  std::size_t n = text.size();
  if (n > size - 1) {
    n = size - 1;
    // Step back over continuation bytes so no character is cut in two.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace archiver
