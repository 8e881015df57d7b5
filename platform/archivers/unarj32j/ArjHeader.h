// ARJ archives read by the library itself: the main header and the member
// headers, for the probe, the member walk and the choice of what the arj
// program is allowed to unpack.
//
// Layout (little endian): every header is
//   0x60 0xEA, basic header size (2; 0 ends the archive), basic header,
//   CRC-32 of the basic header (4), extended headers (size 2, data, CRC-32
//   4) up to a size of 0
// and a member header is followed by its compressed data. The basic header
// starts with its fixed part (first_hdr_size bytes: versions, host OS,
// flags, method, file type, DOS time, sizes, CRC-32 of the data, mode) and
// goes on with the zero-terminated name and comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arj {

constexpr std::size_t kMaxStubBytes = 1u << 20;  // how far a self-extractor's stub may reach

enum FileType : uint8_t { kBinary = 0, kText = 1, kMainHeader = 2, kDirectory = 3 };
enum Flags : uint8_t { kGarbled = 0x01, kVolume = 0x04, kExtFile = 0x08 };
constexpr uint8_t kHostUnix = 2;

struct Member {
  uint64_t headerOffset = 0;  // where its 0x60 0xEA is
  uint64_t headerLength = 0;  // up to its data, extended headers included
  uint64_t dataLength = 0;    // compressed bytes after the header
  std::string rawName;        // as stored, raw bytes
  std::string name;           // UTF-8, "/" separated (Shift-JIS aware)
  uint8_t hostOs = 0;
  uint8_t flags = 0;
  uint8_t method = 0;
  uint8_t fileType = 0;
  uint32_t dosTime = 0;  // the stored time field
  int64_t mtime = 0;     // it in seconds since 1970
  uint32_t originalSize = 0;
  uint32_t crc = 0;  // CRC-32 of the original data
};

struct Archive {
  uint64_t start = 0;       // offset of the main header (after a stub)
  uint64_t mainLength = 0;  // bytes of the main header with its extensions
  std::vector<Member> members;
  bool damaged = false;  // the list ended in bytes that are no header
  bool tooMany = false;  // stopped at the member limit
};

// Reads the headers of the file `path` (at most `maxMembers` members).
// False when the file cannot be read (`error` set) or holds no ARJ archive
// (`error` empty).
bool ReadArchive(const std::string& path, uint64_t maxMembers, Archive* out, std::string* error);

// The CRC-32 (as zlib's) of `size` bytes, continuing from `crc`.
uint32_t Crc32(uint32_t crc, const uint8_t* data, std::size_t size);

// A stored name in UTF-8 with "/" separators: "\" and "/" separate (a
// Shift-JIS second byte 0x5C does not), names are CP932 unless written on
// Unix and valid UTF-8.
std::string NameToUtf8(const std::string& raw, uint8_t hostOs);

}  // namespace arj
