// The fuzz input for the libarchive engine: the first byte picks the archive
// family, the rest is the archive, reachable by name as an anonymous memory
// file through /proc/self/fd.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/archivers/common/libarchive/Libarchive.h"

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    family_ = static_cast<archiver::la::Family>(data[0] % 4);
    fd_ = memfd_create("fuzz-archive", MFD_CLOEXEC);
    for (std::size_t done = 1; fd_ >= 0 && done < size;) {
      ssize_t put = write(fd_, data + done, size - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~FuzzInput() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  archiver::la::Family Family() const { return family_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  archiver::la::Family family_ = archiver::la::Family::kZip;
  std::string path_;
};
