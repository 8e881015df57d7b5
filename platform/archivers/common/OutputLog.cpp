/*
 * Gathers a command's log lines up to fixed limits and copies them into a caller's buffer, giving
 * up progress lines first when room runs out.
 */
#include "platform/archivers/common/OutputLog.h"

#include <cstring>

namespace archiver {

namespace {

constexpr std::size_t kMaxProgress = 1u << 20;
constexpr std::size_t kMaxLog = 2u << 20;

bool IsProgress(std::string_view line) {
  for (std::string_view prefix : {"extracted ", "kept existing ", "ok "}) {
    if (line.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

void OutputLog::Line(std::string_view text) {
  // Progress stops at the lower limit, which leaves the second MiB for lines about problems even
  // after a very long list of files.
  const std::size_t limit = IsProgress(text) ? kMaxProgress : kMaxLog;
  if (text_.size() + text.size() + 1 > limit) {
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

void OutputLog::CopyTo(char* out, uint32_t size) const {
  const std::string& text = Text();
  // Strictly less, since the zero byte needs room: 99 bytes fit a buffer of 100, while 100 bytes
  // do not.
  if (out == nullptr || text.size() < size) {
    CopyOutput(text, out, size);
    return;
  }
  std::string kept;
  uint64_t left = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + start, end - start);
    if (IsProgress(line)) {
      ++left;
    } else {
      kept.append(line);
    }
    start = end;
  }
  if (left > 0) kept.insert(0, "(" + std::to_string(left) + " progress lines left out)\n");
  CopyOutput(kept, out, size);
}

void CopyOutput(std::string_view text, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  std::size_t n = text.size();
  // text[n] is the first byte left out. With size 5 and "abc" followed by a three-byte character,
  // n goes from 4 to 3 and "abc" is copied.
  if (n > size - 1) {
    n = size - 1;
    // Step back over continuation bytes so no character is cut in two.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace archiver
