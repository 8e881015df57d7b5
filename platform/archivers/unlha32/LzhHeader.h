// What the LZH library reads from the raw bytes of a header itself, beside
// liblhasa: where the archive starts in a file (a self-extracting archive
// puts an executable stub in front), and the member's stored path.
//
// The path is taken from the raw header rather than from liblhasa's
// cleaned one, for two reasons: refusals must see what the archive really
// says (liblhasa silently drops ".." steps and turns "/" into "_"), and
// Shift-JIS names may hold the bytes 0x5C ("\") and 0x7C ("|") as second
// bytes of a double-byte character ("表" is 0x95 0x5C), which must not be
// taken for a separator or a link mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lzh {

// How far into a file a self-extractor's stub may reach.
constexpr std::size_t kMaxStubBytes = 1u << 20;

// True when `data` (with `size` bytes available from it) starts with
// something that reads as an LZH member header: a method "-xxx-", a header
// level 0 to 3, and a consistent size and checksum.
bool LooksLikeHeader(const uint8_t* data, std::size_t size);

// The offset of the first member header in the first bytes of a file
// (`head`, `size` bytes): 0 when the file starts with one, else the first
// header after an executable stub (the file starts with "MZ") whose data is
// followed by the end mark, the end of the file or another header, so that
// a look-alike inside the stub's code is passed over. -1 when there is none.
long FindArchiveStart(const uint8_t* head, std::size_t size);

// A member's stored path, from its raw header.
struct StoredName {
  std::string path;    // raw bytes, folder steps joined by "/"
  std::string target;  // link target (raw bytes) for a Unix link entry
  bool link = false;
  bool utf8 = false;  // the bytes are UTF-8 (see NameIsUtf8)
};

// Reads the stored path of a header (`raw`, `size` bytes, as liblhasa hands
// it over): level 0 and 1 keep the path in the name field ("\" or "/"
// separated), level 1 to 3 add a folder extension (0xFF separated) and,
// from level 2 on, the name as an extension. A directory entry whose name
// holds "|" is a Unix link "name|target". Separators are found byte by
// byte, skipping the second byte of a Shift-JIS character unless the name
// is UTF-8 (see NameIsUtf8; `osType` is the header's OS byte). False when
// the header is too short for what it claims.
bool ReadStoredName(const uint8_t* raw, std::size_t size, uint8_t osType, bool directoryEntry,
                    StoredName* out);

// The length of the header at `d` plus its compressed data (where the next
// header begins; for level 1 the data size counts the extended headers
// too), or 0 when it cannot be told from the `size` bytes there.
std::size_t HeaderAndDataLength(const uint8_t* d, std::size_t size);

// The length of the header at `d` alone (level 0 and 1: without the
// extended headers of level 1), or 0 when the bytes do not tell it.
std::size_t HeaderLength(const uint8_t* d, std::size_t size);

// Names are CP932 unless the header says it was written on Unix (OS 'U')
// and the bytes are valid UTF-8: LZH headers carry no other mark, and Unix
// archivers write the locale's encoding, UTF-8 on today's systems.
bool NameIsUtf8(uint8_t osType, const std::string& rawPath);

// The CRC-16 (polynomial 0xA001, as the format uses) of `size` bytes,
// continuing from `crc`.
uint16_t Crc16(uint16_t crc, const uint8_t* data, std::size_t size);

}  // namespace lzh
