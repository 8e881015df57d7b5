/*
 * Turns the raw bytes of an ARJ file into an Archive record without decompressing anything.
 * ReadArchive finds the main header, at offset 0 or behind an "MZ" stub, then steps from member to
 * member by adding each header's length and data length to the offset. ReadHeader does the
 * checking for both kinds of header and gives the length that this stepping relies on. All reads
 * go through pread at explicit offsets, so no file position is shared between the steps.
 */
#include "platform/archivers/unarj32j/ArjHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/archivers/common/NameCodec.h"
#include "platform/win/TextDecoder.h"

namespace arj {
namespace {

constexpr std::size_t kMaxBasicHeader = 2600;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
// overflow a signed int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(int fd, uint64_t offset, void* buf, std::size_t size) {
  auto* p = static_cast<uint8_t*>(buf);
  while (size > 0) {
    ssize_t got = pread(fd, p, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// One header read at `offset`: its basic header bytes and total length.
// Returns 1 for a header, 0 for the end mark (size 0), -1 for bytes that
// are no header.
int ReadHeader(int fd, uint64_t offset, std::vector<uint8_t>* basic, uint64_t* length) {
  uint8_t head[4];
  if (!ReadAt(fd, offset, head, 4) || head[0] != 0x60 || head[1] != 0xEA) return -1;
  std::size_t size = U16(head + 2);
  if (size == 0) {
    *length = 4;
    return 0;
  }
  // The lower bound lets callers read the fixed fields, up to byte 23, without checks of their
  // own.
  if (size < 30 || size > kMaxBasicHeader) return -1;
  basic->resize(size + 4);
  if (!ReadAt(fd, offset + 4, basic->data(), size + 4)) return -1;
  if (Crc32(0, basic->data(), size) != U32(basic->data() + size)) return -1;
  // The CRC was read along with the header; cutting it off keeps the name search in ReadArchive
  // from running into it.
  basic->resize(size);
  // Byte 0 is the offset of the name. It may equal the size, which gives an empty name.
  if ((*basic)[0] < 30 || (*basic)[0] > size) return -1;
  uint64_t at = offset + 4 + size + 4;
  // Extended headers are stepped over, their CRCs unchecked, and more than 64 count as no header.
  // With a basic size of 40 and no extensions the length is 4 + 40 + 4 + 2 = 50; one extension of
  // 10 bytes adds 16.
  for (int guard = 0;; ++guard) {
    uint8_t ext[2];
    if (guard > 64 || !ReadAt(fd, at, ext, 2)) return -1;
    at += 2;
    uint16_t extSize = U16(ext);
    if (extSize == 0) break;
    at += extSize + 4u;
  }
  *length = at - offset;
  return 1;
}

// Years count from 1980 and seconds in steps of two: 0x5A216000 is 2025-01-01 12:00:00 local time.
// mktime settles daylight saving and normalises fields out of range, such as month 0.
int64_t DosTimeToUnix(uint32_t t) {
  std::tm tm{};
  tm.tm_year = static_cast<int>((t >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((t >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((t >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((t >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((t >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>((t & 0x1F) * 2);
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

// The main header at `offset`: the file type says so.
bool MainHeaderAt(int fd, uint64_t offset, uint64_t* length) {
  std::vector<uint8_t> basic;
  return ReadHeader(fd, offset, &basic, length) == 1 && basic[6] == kMainHeader;
}

}  // namespace

std::string NameToUtf8(const std::string& raw, uint8_t hostOs) {
  bool utf8 = hostOs == kHostUnix && archiver::IsValidUtf8(raw);
  std::string path;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    auto c = static_cast<uint8_t>(raw[i]);
    // A two-byte character is copied whole, so in 0x83 0x5C the second byte stays as it is. Valid
    // UTF-8 needs no such care, because 0x5C never occurs inside a longer sequence.
    if (!utf8 && win::IsCp932LeadByte(c) && i + 1 < raw.size()) {
      path += raw[i];
      path += raw[++i];
    } else {
      path += c == '\\' ? '/' : raw[i];
    }
  }
  return archiver::MemberNameToUtf8(path, utf8);
}

bool ReadArchive(const std::string& path, uint64_t maxMembers, Archive* out, std::string* error) {
  error->clear();
  *out = Archive();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = fd < 0 ? std::strerror(errno) : "not a file";
    if (fd >= 0) close(fd);
    return false;
  }
  // The main header at the start, or after an executable stub ("MZ").
  uint64_t mainLength = 0;
  bool found = MainHeaderAt(fd, 0, &mainLength);
  if (!found) {
    std::vector<uint8_t> head(static_cast<std::size_t>(std::min<uint64_t>(st.st_size, kMaxStubBytes)));
    if (head.size() >= 2 && ReadAt(fd, 0, head.data(), head.size()) && head[0] == 'M' && head[1] == 'Z') {
      for (std::size_t i = 2; i + 1 < head.size() && !found; ++i) {
        const void* hit = std::memchr(head.data() + i, 0x60, head.size() - i);
        if (hit == nullptr) break;
        // Jumps to the hit; the loop's increment then resumes just behind it. A chance 0x60 0xEA
        // in the stub is rejected by the header's CRC and file type.
        i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - head.data());
        if (i + 1 < head.size() && head[i + 1] == 0xEA && MainHeaderAt(fd, i, &mainLength)) {
          out->start = i;
          found = true;
        }
      }
    }
  }
  if (!found) {
    close(fd);
    return false;
  }
  out->mainLength = mainLength;
  uint64_t at = out->start + mainLength;
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> basic;
  for (;;) {
    // Checked before the next header is read, so exactly maxMembers members already set tooMany,
    // even if the end mark follows.
    if (out->members.size() >= maxMembers) {
      out->tooMany = true;
      break;
    }
    uint64_t length = 0;
    int kind = ReadHeader(fd, at, &basic, &length);
    if (kind == 0) break;
    if (kind < 0) {
      out->damaged = true;
      break;
    }
    Member m;
    const uint8_t* b = basic.data();
    m.headerOffset = at;
    m.headerLength = length;
    m.hostOs = b[3];
    m.flags = b[4];
    m.method = b[5];
    m.fileType = b[6];
    m.dosTime = U32(b + 8);
    // Unix hosts store seconds since 1970, the others a DOS time in local time.
    m.mtime = m.hostOs == kHostUnix ? static_cast<int64_t>(m.dosTime) : DosTimeToUnix(m.dosTime);
    m.dataLength = U32(b + 12);
    m.originalSize = U32(b + 16);
    m.crc = U32(b + 20);
    const char* name = reinterpret_cast<const char*>(b + b[0]);
    m.rawName.assign(name, strnlen(name, basic.size() - b[0]));
    m.name = NameToUtf8(m.rawName, m.hostOs);
    // Members listed so far are kept and the result is still true, so callers have to look at
    // `damaged`.
    if (at + length + m.dataLength > fileSize) {
      out->damaged = true;  // the data runs past the end of the file
      break;
    }
    at += length + m.dataLength;
    out->members.push_back(std::move(m));
  }
  close(fd);
  return true;
}

// Inverting on entry and exit lets a result be passed back in: start with 0, and feeding the data
// in pieces gives the same value as one call.
uint32_t Crc32(uint32_t crc, const uint8_t* data, std::size_t size) {
  static const auto table = [] {
    struct Table {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ table.v[(crc ^ data[i]) & 0xFF];
  return ~crc;
}

}  // namespace arj
