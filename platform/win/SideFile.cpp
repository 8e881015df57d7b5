#include "platform/win/SideFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace win {

std::string MoveAside(const std::string& path) {
  std::string aside = path + ".keep-XXXXXX";
  // A new empty file reserves the name; the rename then replaces it at once.
  const int fd = ::mkstemp(aside.data());
  if (fd < 0) return "";
  ::close(fd);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    ::unlink(aside.c_str());
    return "";
  }
  return aside;
}

bool PutBack(const std::string& aside, const std::string& path) {
  return !aside.empty() && std::rename(aside.c_str(), path.c_str()) == 0;
}

}  // namespace win
