#include "platform/archivers/unlha32/LzhHeader.h"

#include <cstring>

#include "platform/archivers/common/NameCodec.h"
#include "platform/win/TextDecoder.h"

namespace lzh {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The method field: "-" two letters, a letter or digit, "-" ("-lh5-",
// "-lhd-", "-lzs-", "-pm2-").
bool LooksLikeMethod(const uint8_t* m) {
  auto alnum = [](uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  return m[0] == '-' && m[4] == '-' && m[1] >= 'a' && m[1] <= 'z' && m[2] >= 'a' && m[2] <= 'z' &&
         alnum(m[3]);
}

// Walks a chain of extended headers from `pos` whose first size is `next`.
// Each one is: type byte, data, then the size of the following one (2
// bytes, 4 from level 3 on); a size counts the whole extended header.
// Calls `visit(type, data, length)`; false when the chain runs past `end`.
template <typename Visit>
bool WalkExtensions(const uint8_t* raw, std::size_t end, std::size_t pos, uint32_t next, bool wide,
                    Visit visit) {
  const std::size_t sizeBytes = wide ? 4 : 2;
  for (int guard = 0; next != 0; ++guard) {
    if (guard > 4096 || next < 1 + sizeBytes || pos + next > end || pos + next < pos) return false;
    const uint8_t* ext = raw + pos;
    visit(ext[0], ext + 1, next - 1 - sizeBytes);
    const uint8_t* following = ext + next - sizeBytes;
    pos += next;
    next = wide ? U32(following) : U16(following);
  }
  return true;
}

// Copies `field` into `out`, turning each separator byte into "/". With
// `shiftJis` the byte after a lead byte belongs to its character and is
// copied as it is. Records the position (in `out`) of the first "|" that is
// a character of its own in `*bar` when `bar` is not null and unset (npos).
void AppendSteps(std::string& out, const uint8_t* field, std::size_t length, bool shiftJis,
                 std::size_t* bar) {
  for (std::size_t i = 0; i < length; ++i) {
    uint8_t c = field[i];
    if (shiftJis && win::IsCp932LeadByte(c) && i + 1 < length) {
      out += static_cast<char>(c);
      out += static_cast<char>(field[++i]);
      continue;
    }
    if (c == '\\' || c == '/' || c == 0xFF) {
      out += '/';
    } else {
      if (c == '|' && bar != nullptr && *bar == std::string::npos) *bar = out.size();
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

bool LooksLikeHeader(const uint8_t* d, std::size_t size) {
  if (size < 24 || !LooksLikeMethod(d + 2)) return false;
  switch (d[20]) {
    case 0:
    case 1: {
      // Header size (from byte 2 on) and an 8-bit sum of those bytes.
      std::size_t length = d[0];
      if (length < 22u + d[21] + (d[20] == 1 ? 3u : 0u) || length + 2 > size) return false;
      uint8_t sum = 0;
      for (std::size_t i = 2; i < length + 2; ++i) sum = static_cast<uint8_t>(sum + d[i]);
      return sum == d[1];
    }
    case 2: {
      std::size_t length = U16(d);
      if (length < 26 || length > size) return false;
      bool crcOk = true;
      bool chainOk = WalkExtensions(d, length, 26, U16(d + 24), false,
                                    [&](uint8_t type, const uint8_t* data, std::size_t n) {
                                      if (type != 0 || n < 2) return;
                                      // The header CRC, computed with its own field zero.
                                      std::size_t at = static_cast<std::size_t>(data - d);
                                      uint16_t stored = U16(data);
                                      uint16_t crc = Crc16(0, d, at);
                                      const uint8_t zero[2] = {0, 0};
                                      crc = Crc16(crc, zero, 2);
                                      crc = Crc16(crc, d + at + 2, length - at - 2);
                                      crcOk = crc == stored;
                                    });
      return chainOk && crcOk;
    }
    case 3: return U16(d) == 4 && size >= 32;
    default: return false;
  }
}

std::size_t HeaderLength(const uint8_t* d, std::size_t size) {
  if (size < 28) return 0;
  switch (d[20]) {
    case 0:
    case 1: return static_cast<std::size_t>(d[0]) + 2;
    case 2: return U16(d);
    case 3: return U32(d + 24) > (1u << 24) ? 0 : U32(d + 24);
    default: return 0;
  }
}

std::size_t HeaderAndDataLength(const uint8_t* d, std::size_t size) {
  if (size < 28) return 0;
  uint64_t data = U32(d + 7);
  uint64_t header = 0;
  switch (d[20]) {
    case 0:
    case 1: header = static_cast<uint64_t>(d[0]) + 2; break;
    case 2: header = U16(d); break;
    case 3: header = U32(d + 24); break;
    default: return 0;
  }
  uint64_t next = header + data;
  return next > (1ull << 40) ? 0 : static_cast<std::size_t>(next);
}

namespace {

// True when the bytes at `at` end a member list well: the end of the file
// (or of what was read), the zero byte that ends the list, or another
// member header.
bool GoodFollower(const uint8_t* head, std::size_t size, std::size_t at) {
  if (at >= size) return true;
  return head[at] == 0 || LooksLikeHeader(head + at, size - at);
}

}  // namespace

long FindArchiveStart(const uint8_t* head, std::size_t size) {
  if (LooksLikeHeader(head, size)) return 0;
  if (size < 2 || head[0] != 'M' || head[1] != 'Z') return -1;
  // In a stub, a header look-alike counts only when what follows its data
  // is a good end or another header.
  for (std::size_t i = 2; i + 7 <= size && i < kMaxStubBytes; ++i) {
    const void* hit = std::memchr(head + i, '-', size - i);
    if (hit == nullptr) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - head);
    if (at >= 2 && LooksLikeHeader(head + at - 2, size - (at - 2))) {
      std::size_t next = HeaderAndDataLength(head + at - 2, size - (at - 2));
      if (next != 0 && GoodFollower(head, size, at - 2 + next)) return static_cast<long>(at - 2);
    }
    i = at;
  }
  return -1;
}

bool NameIsUtf8(uint8_t osType, const std::string& rawPath) {
  return osType == 'U' && archiver::IsValidUtf8(rawPath);
}

bool ReadStoredName(const uint8_t* raw, std::size_t size, uint8_t osType, bool directoryEntry,
                    StoredName* out) {
  if (size < 24) return false;
  const uint8_t level = raw[20];
  std::string name, dir;
  auto visit = [&](uint8_t type, const uint8_t* data, std::size_t n) {
    if (type == 0x01) name.assign(reinterpret_cast<const char*>(data), n);
    if (type == 0x02) dir.assign(reinterpret_cast<const char*>(data), n);
  };
  if (level == 0 || level == 1) {
    std::size_t n = raw[21];
    if (22 + n > size) return false;
    name.assign(reinterpret_cast<const char*>(raw + 22), n);
    if (level == 1) {
      std::size_t base = static_cast<std::size_t>(raw[0]) + 2;
      if (base < 27 + n || base > size) return false;
      if (!WalkExtensions(raw, size, base, U16(raw + base - 2), false, visit)) return false;
    }
  } else if (level == 2) {
    if (size < 26 || !WalkExtensions(raw, size, 26, U16(raw + 24), false, visit)) return false;
  } else if (level == 3) {
    if (size < 32 || !WalkExtensions(raw, size, 32, U32(raw + 28), true, visit)) return false;
  } else {
    return false;
  }
  // A name or folder ends at a zero byte (level 0 and 1 names may carry more
  // data after it). Cutting there also keeps a zero out of every path step:
  // "..\0" must not pass for a harmless name and then open as "..".
  for (std::string* field : {&name, &dir}) {
    if (std::size_t zero = field->find('\0'); zero != std::string::npos) field->resize(zero);
  }

  out->utf8 = NameIsUtf8(osType, dir + name);
  const bool shiftJis = !out->utf8;
  std::string path;
  std::size_t bar = std::string::npos;
  AppendSteps(path, reinterpret_cast<const uint8_t*>(dir.data()), dir.size(), shiftJis, nullptr);
  if (!path.empty() && path.back() != '/' && !name.empty()) path += '/';
  AppendSteps(path, reinterpret_cast<const uint8_t*>(name.data()), name.size(), shiftJis,
              directoryEntry ? &bar : nullptr);
  out->link = bar != std::string::npos;
  if (out->link) {
    out->target = path.substr(bar + 1);
    path.resize(bar);
  } else {
    out->target.clear();
  }
  out->path = std::move(path);
  return true;
}

uint16_t Crc16(uint16_t crc, const uint8_t* data, std::size_t size) {
  static const auto table = [] {
    struct Table {
      uint16_t v[256];
    } t{};
    for (unsigned i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ table.v[(crc ^ data[i]) & 0xFF]);
  return crc;
}

}  // namespace lzh
