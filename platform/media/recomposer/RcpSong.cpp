#include "platform/media/recomposer/RcpSong.h"

#include <cstring>

#include "platform/media/MediaError.h"

namespace media::rcp {
namespace {

constexpr char kRcpMagic[] = "RCM-PC98V2.0(C)COME ON MUSIC";     // 28 bytes
constexpr char kG36Magic[] = "COME ON MUSIC RECOMPOSER RCP3.0";  // 31 bytes
constexpr std::size_t kMinimumSize = 518;
constexpr std::size_t kRcpHeaderSize = 0x586;
constexpr std::size_t kG36HeaderSize = 0xC98;
constexpr std::size_t kRcpTrackHeader = 44;
constexpr std::size_t kG36TrackHeader = 46;
// Far more than the 36 tracks a song can have; bounds the work on a hostile header.
constexpr std::size_t kMaxTracks = 256;

[[noreturn]] void Damaged(const std::string& why) {
  throw MediaError(ErrorKind::kDamaged, "Recomposer song: " + why);
}

bool StartsWith(std::span<const std::uint8_t> bytes, const char* magic) {
  std::size_t n = std::strlen(magic);
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::string Text(const std::uint8_t* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A file name field: NUL padded (sometimes space padded), at most `n` bytes.
std::string FileName(const std::uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && p[i] != 0; ++i) s.push_back(static_cast<char>(p[i]));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A user exclusive definition: the name, then the pattern up to its F7.
UserSysex ReadUserSysex(const std::uint8_t* p, std::size_t nameSize, std::size_t patternSize) {
  UserSysex u;
  u.name = Text(p, nameSize);
  for (std::size_t i = 0; i < patternSize && p[nameSize + i] != 0xF7; ++i)
    u.pattern.push_back(p[nameSize + i]);
  return u;
}

Record Decode(const std::uint8_t* p, Layout layout) {
  Record r;
  if (layout == Layout::kRcp) {
    std::memcpy(r.raw.data(), p, 4);
    r.code = p[0];
    r.st = p[1];
    r.gt = p[2];
    r.ve = p[3];
  } else {
    std::memcpy(r.raw.data(), p, 6);
    r.code = p[0];
    r.ve = p[1];
    r.st = Le16(p + 2);
    r.gt = Le16(p + 4);
  }
  return r;
}

// Whether `size` bytes from `offset` make a believable RCP track: inside the
// file, whole records after the header, the last one ending the track.
bool BelievableRcpSize(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
  if (size <= kRcpTrackHeader || size > bytes.size() - offset) return false;
  if ((size - kRcpTrackHeader) % 4 != 0) return false;
  std::uint8_t last = bytes[offset + size - 4];
  return last == 0xFE || last == 0xFF;
}

// The size of the RCP track at `offset`. The 16-bit size field cannot hold
// tracks of 64 KiB and more: some writers keep the size modulo 65536, others
// carry bits 16-17 in the field's two low bits (sizes are multiples of 4).
// When neither reading ends the track on an end record, the track runs to its
// first end record (or to the last whole record of the file). Returns 0 when
// the track list ends here.
std::size_t RcpTrackSize(std::span<const std::uint8_t> bytes, std::size_t offset,
                         std::vector<std::string>& warnings) {
  std::size_t declared = Le16(bytes.data() + offset);
  if (declared == kRcpTrackHeader) return declared;  // a track without events
  if (BelievableRcpSize(bytes, offset, declared)) return declared;
  if (declared & 3) {
    std::size_t wide = (declared & 0xFFFC) + ((declared & 3) << 16);
    if (BelievableRcpSize(bytes, offset, wide)) return wide;
  }
  if (declared < kRcpTrackHeader) {
    Warn(warnings, "invalid track size; the track list ends here");
    return 0;
  }
  std::size_t end = offset + kRcpTrackHeader;
  while (bytes.size() - end >= 4) {
    std::uint8_t code = bytes[end];
    end += 4;
    if (code == 0xFE || code == 0xFF) break;
  }
  Warn(warnings, "track size does not match the track's data; the track runs to its end record");
  return end - offset;
}

}  // namespace

bool IsRecomposerSong(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kMinimumSize && (StartsWith(bytes, kRcpMagic) || StartsWith(bytes, kG36Magic));
}

Song ReadSong(std::span<const std::uint8_t> bytes) {
  if (!IsRecomposerSong(bytes)) Damaged("no Recomposer magic");
  Song song;
  song.layout = StartsWith(bytes, kRcpMagic) ? Layout::kRcp : Layout::kG36;
  const bool rcp = song.layout == Layout::kRcp;
  const std::size_t headerSize = rcp ? kRcpHeaderSize : kG36HeaderSize;
  const std::size_t trackHeader = rcp ? kRcpTrackHeader : kG36TrackHeader;
  if (bytes.size() < headerSize) Damaged("the header is cut short");
  const std::uint8_t* h = bytes.data();

  std::size_t declaredTracks = 0;
  if (rcp) {
    song.title = Text(h + 0x20, 64);
    for (int row = 0; row < 12; ++row) song.memo.push_back(Text(h + 0x60 + 28 * row, 28));
    song.timeBase = h[0x1C0] | (h[0x1E7] << 8);
    song.tempo = h[0x1C1];
    song.numerator = h[0x1C2];
    song.denominator = h[0x1C3];
    song.key = h[0x1C4];
    song.playBias = SignedByte(h[0x1C5]);
    song.cm6 = FileName(h + 0x1C6, 12);
    song.gsd = FileName(h + 0x1D6, 12);
    declaredTracks = h[0x1E6] == 0 ? 18 : h[0x1E6];
    for (int i = 0; i < 8; ++i) song.userSysex[i] = ReadUserSysex(h + 0x406 + 48 * i, 24, 24);
  } else {
    song.title = Text(h + 0x20, 64);
    for (int row = 0; row < 12; ++row) song.memo.push_back(Text(h + 0xA0 + 30 * row, 30));
    declaredTracks = Le16(h + 0x208);
    song.timeBase = Le16(h + 0x20A);
    song.tempo = Le16(h + 0x20C);
    song.numerator = h[0x20E];
    song.denominator = h[0x20F];
    song.key = h[0x210];
    song.playBias = SignedByte(h[0x211]);
    song.gsd = FileName(h + 0x298, 16);
    song.gsd2 = FileName(h + 0x2A8, 16);
    song.cm6 = FileName(h + 0x2B8, 16);
    for (int i = 0; i < 8; ++i) song.userSysex[i] = ReadUserSysex(h + 0xB18 + 48 * i, 23, 25);
  }
  if (song.timeBase >= 0x8000) Damaged("time base of " + std::to_string(song.timeBase) + " ticks");
  if (song.timeBase == 0) {
    Warn(song.warnings, "time base 0; 48 ticks per quarter note assumed");
    song.timeBase = 48;
  }
  if (song.tempo == 0) {
    Warn(song.warnings, "tempo 0; 1 beat per minute assumed");
    song.tempo = 1;
  }

  if (declaredTracks > kMaxTracks) {
    Warn(song.warnings,
         "more tracks declared than any song has; the first " + std::to_string(kMaxTracks) + " are read");
    declaredTracks = kMaxTracks;
  }
  std::size_t offset = headerSize;
  for (std::size_t n = 0; n < declaredTracks; ++n) {
    if (offset + trackHeader >= bytes.size()) break;
    if (std::memcmp(h + offset, "RCFW", 4) == 0) break;  // the trailer after the last track
    std::size_t size;
    if (rcp) {
      size = RcpTrackSize(bytes, offset, song.warnings);
      if (size == 0) break;
    } else {
      size = Le32(h + offset);
      if (size < trackHeader) {
        Warn(song.warnings, "invalid track size; the track list ends here");
        break;
      }
      if (size > bytes.size() - offset) {
        Warn(song.warnings, "the file ends inside a track; its whole records are kept");
        size = bytes.size() - offset;
      }
    }
    const std::uint8_t* t = h + offset;
    const std::size_t fields = rcp ? 4 : 6;  // channel byte's offset in the track header
    Track track;
    track.channel = t[fields];
    track.keyShift = t[fields + 1];
    track.stShift = t[fields + 2];
    track.muted = (t[fields + 3] & 1) != 0;
    track.name = Text(t + fields + 4, 36);
    const std::size_t recordSize = static_cast<std::size_t>(song.RecordSize());
    const std::size_t count = (size - trackHeader) / recordSize;
    if ((size - trackHeader) % recordSize != 0)
      Warn(song.warnings, "a partial record at a track's end is dropped");
    track.records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      track.records.push_back(Decode(t + trackHeader + i * recordSize, song.layout));
    song.tracks.push_back(std::move(track));
    offset += size;
  }

  // Old RCP files (track count 0) may store ST+ unsigned; a value outside
  // -99..99 read as signed can only come from such a file.
  if (!rcp || h[0x1E6] != 0) {
    song.stShiftSigned = true;
  } else {
    song.stShiftSigned = true;
    for (const Track& t : song.tracks) {
      int v = SignedByte(t.stShift);
      if (v < -99 || v > 99) song.stShiftSigned = false;
    }
  }
  return song;
}

}  // namespace media::rcp
