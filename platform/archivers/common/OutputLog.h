// The short readable log of one command, copied into the caller's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace archiver {

// Collects the lines of one command ("extracted song.mid", "refused
// ../x: '..' step"). Keeps at most about 1 MiB of progress lines
// ("extracted NAME", "kept existing NAME", "ok NAME") and 2 MiB in all;
// later lines are counted and summarised in one last line. The lines that
// tell of a problem, and the count at the end, come through a long list of
// progress before them: a buffer too small for the whole text is given them
// without the progress lines.
class OutputLog {
 public:
  void Line(std::string_view text);
  const std::string& Text() const;
  // Copies the text into `out` (see CopyOutput), leaving the progress
  // lines out when the whole text does not fit.
  void CopyTo(char* out, uint32_t size) const;

 private:
  std::string text_;
  uint64_t dropped_ = 0;
  mutable std::string finished_;
};

// The "N file(s) extracted" line that ends every unpack command, written
// when the counter goes out of scope, whichever way the command ends.
class ExtractedCount {
 public:
  explicit ExtractedCount(OutputLog& log) : log_(log) {}
  ~ExtractedCount() { log_.Line(std::to_string(files_) + " file(s) extracted"); }
  ExtractedCount(const ExtractedCount&) = delete;
  ExtractedCount& operator=(const ExtractedCount&) = delete;
  void Add() { ++files_; }

 private:
  OutputLog& log_;
  uint64_t files_ = 0;
};

// Writes at most `size` bytes into `out`, always ending with a zero byte when
// size > 0, never cutting a UTF-8 character in two. Does nothing when `out`
// is null or size is 0.
void CopyOutput(std::string_view text, char* out, uint32_t size);

}  // namespace archiver
