/*
 * Wraps one file descriptor, opened in the constructor and closed in the destructor. Read and
 * Write loop until the count is met or the system call gives no more, and report the bytes moved;
 * ReadBuffer and WriteBuffer turn a shortfall into an exception, and CopyFrom builds on those two.
 * The position is the descriptor's own offset, which reads and writes advance.
 */
#include "platform/vcl/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vcl {

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
  // Tested before the mask below, which would turn 0xFFFF into 3 and open read-only.
  if (mode == fmCreate) {
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(FormatMessage(msg::FCreateError, fileName));
    return;
  }
  int flags = O_RDONLY;
  // The low two bits select the access, so a share mode drops out: 0x0022 gives 2, read and write.
  switch (mode & 0x0003) {
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: break;
  }
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (fd_ >= 0) {
    struct stat st {};
    // A directory can be opened read-only, so it is refused here. The close is needed because a
    // constructor that throws does not run the destructor.
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) throw EFOpenError(FormatMessage(msg::FOpenError, fileName));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

std::int64_t TFileStream::Position() const { return ::lseek(fd_, 0, SEEK_CUR); }

void TFileStream::SetPosition(std::int64_t position) { ::lseek(fd_, position, SEEK_SET); }

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, static_cast<std::size_t>(count - done));
    // A signal came before any byte was moved; the call is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, in + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

void TFileStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(msg::ReadError);
}

void TFileStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(msg::WriteError);
}

std::int64_t TFileStream::CopyFrom(TFileStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<char> buffer(64 * 1024);
  std::int64_t left = count;
  while (left > 0) {
    // 150000 bytes go as 65536, 65536 and 18928. If a chunk fails, the exception leaves the
    // earlier ones written.
    const std::int64_t chunk = left < static_cast<std::int64_t>(buffer.size()) ? left : buffer.size();
    source.ReadBuffer(buffer.data(), chunk);
    WriteBuffer(buffer.data(), chunk);
    left -= chunk;
  }
  return count;
}

std::string TFileStream::ReadAll() {
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    const std::int64_t n = Read(buffer, sizeof buffer);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

}  // namespace vcl
