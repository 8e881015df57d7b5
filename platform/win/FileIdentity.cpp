/*
 * Reads a path's device and inode through stat or lstat, and compares them again just before a
 * delete.
 */
#include "platform/win/FileIdentity.h"

#include <sys/stat.h>

#include "platform/win/Files.h"

namespace win {

FileIdentity IdentifyFile(const std::string& path, bool followLinks) {
  struct stat st;
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

bool DeleteFileIfSame(const std::string& path, const FileIdentity& identity) {
  // Two failed lookups compare equal, so an unknown identity is refused first.
  if (!identity.known || !(IdentifyFile(path) == identity)) return false;
  return DeleteFile(path) != FALSE;
}

}  // namespace win
