// Which file a name stands for: the device and the file number that the
// system gives it. A file written anew under the same name (by renaming a
// new file into place) is another file.
#pragma once

#include <cstdint>
#include <string>

namespace win {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool known = false;  // false when the name stood for nothing
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` itself, or with `followLinks` of the
// file a link there leads to (the one that opening the name would reach).
FileIdentity IdentifyFile(const std::string& path, bool followLinks = false);

// Deletes the file at `path` (as DeleteFile does) only while it still is the
// file `identity` names; true when it was deleted.
bool DeleteFileIfSame(const std::string& path, const FileIdentity& identity);

}  // namespace win
