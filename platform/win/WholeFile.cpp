/*
 * Reads the start of a regular file into a string, and replaces a file by way of a temporary one
 * renamed over it, with plain POSIX calls. The two functions share no state, and a call
 * interrupted by a signal is tried again.
 */
#include "platform/win/WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/Paths.h"

namespace win {

bool ReadFileStart(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Asked of the open descriptor, not of the path, so the answer is about the very file that is
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  text.resize(size < limit ? size : limit);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shorter than it was: what was there
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  ::close(fd);
  return true;
}

bool WriteFileWhole(const std::string& path, const std::string& text) {
  const std::string folder = ExtractFilePath(path);
  // rename works only within one file system, so the temporary file lies beside the target.
  std::string temp = folder + "." + ExtractFileName(path) + ".tmpXXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0600) == 0 && ::fdatasync(fd) == 0;
  // close stands first so that it runs after a failed step too.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace win
