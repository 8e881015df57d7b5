// The encodings the user chose by hand in the text viewer, remembered for the
// last kLimit texts in a file of their own beside the INI file. A text is
// known by its bytes (their size and a 64-bit hash), not by its path: the
// readmes of every archive come out at the same place in the work folder,
// and the same readme unpacked again is known again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win/TextDecoder.h"

class TCodeMemory {
 public:
  static constexpr std::size_t kLimit = 200;

  explicit TCodeMemory(std::string fileName) : fileName_(std::move(fileName)) {}
  const std::string& FileName() const { return fileName_; }

  // The name of a text with these bytes.
  static std::string KeyOf(std::string_view bytes);

  // The encoding chosen for the text `key`; kAuto when none was.
  win::TextEncoding Find(const std::string& key) const;

  // Remembers `encoding` for the text `key` as the latest choice (kAuto
  // forgets the text), dropping the oldest past kLimit. Raises the INI
  // file's write error when the file cannot be written.
  void Remember(const std::string& key, win::TextEncoding encoding);

 private:
  std::string fileName_;
};

// The viewer's names of the encodings ("Shift_JIS", "EUC-JP", "JIS", "UTF-8",
// "UTF-16"; "自動" for kAuto), as its menu and the file say them.
std::string CodeName(win::TextEncoding encoding);
