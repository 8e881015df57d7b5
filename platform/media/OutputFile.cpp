/*
 * Writes a finished buffer to a path and reports the first failure as an errno. WriteOutputFile
 * decides by what the path names now: a folder is refused, a device or FIFO goes to InPlace, the
 * rest through a temporary file and a rename.
 */
#include "platform/media/OutputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace media {
namespace {

// Writes every byte; 0 or the errno.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  // write may take fewer bytes than it is given, so each turn goes on from `done`. A result of 0
  // becomes EIO, as trying again might never end.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int InPlace(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Neither O_CREAT nor O_TRUNC: the target exists and is no regular file. O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

}  // namespace

int WriteOutputFile(const std::string& given, std::span<const std::uint8_t> bytes) {
  std::string path = given;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  if (exists && !S_ISREG(st.st_mode)) return InPlace(path, bytes);
  // A link is replaced at what it names, not by a file of its own.
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      ::free(real);
    } else if (exists) {
      return errno;
    }
  }
  // The temporary file must share the target's folder, since rename cannot cross file systems.
  // "out/a.mid" gives "out/.a.mid.XXXXXX".
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // The file keeps its mode; a new one gets the usual 0666 less the umask.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    // umask can be read only by setting it, hence the second call. A mask of 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = WriteAll(fd, bytes);
  // mkostemp creates the file as 0600, so the mode is set here. The flush comes before the rename,
  // so that the name does not pass to data still unwritten.
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());  // the temporary file only, never the target
  return error;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace media
