#include "platform/media/SoundFontFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace media {

SoundFontFormat SoundFontFormatOf(const std::string& path) {
  // Without O_NONBLOCK a FIFO with that name would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return SoundFontFormat::kNone;
  struct stat st {};
  unsigned char head[12];
  std::size_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (got < sizeof head) {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (got < sizeof head || std::memcmp(head, "RIFF", 4) != 0) return SoundFontFormat::kNone;
  // The RIFF size counts the form type and at least one chunk header.
  const unsigned long size =
      head[4] | head[5] << 8 | head[6] << 16 | static_cast<unsigned long>(head[7]) << 24;
  if (size < 12) return SoundFontFormat::kNone;
  if (std::memcmp(head + 8, "sfbk", 4) == 0) return SoundFontFormat::kSoundFont;
  if (std::memcmp(head + 8, "DLS ", 4) == 0) return SoundFontFormat::kDls;
  return SoundFontFormat::kNone;
}

}  // namespace media
