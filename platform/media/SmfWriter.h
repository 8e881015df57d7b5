// Writes standard MIDI files: the header and tracks of timed events, with
// delta times encoded as variable-length numbers. Used to make the GS reset
// file, the test fixtures and the benchmark's long piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

class SmfTrack {
 public:
  // Appends raw event bytes (status and data) `delta` ticks after the last.
  SmfTrack& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
    Vlq(delta);
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  // A System Exclusive event: `body` is what lies between F0 and F7.
  SmfTrack& SysEx(std::uint32_t delta, const std::vector<std::uint8_t>& body) {
    Vlq(delta);
    bytes_.push_back(0xF0);
    Vlq(static_cast<std::uint32_t>(body.size() + 1));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    bytes_.push_back(0xF7);
    return *this;
  }
  SmfTrack& Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    return Event(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                         static_cast<std::uint8_t>(microsPerQuarter >> 8),
                         static_cast<std::uint8_t>(microsPerQuarter)});
  }
  // A meta event of `type` carrying `body` (a text, for types 01 to 07).
  SmfTrack& Meta(std::uint32_t delta, std::uint8_t type, const std::string& body) {
    Vlq(delta);
    bytes_.push_back(0xFF);
    bytes_.push_back(type);
    Vlq(static_cast<std::uint32_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  SmfTrack& End(std::uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  void Vlq(std::uint32_t value) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = value & 0x7F;
    while (value >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
    while (n > 0) bytes_.push_back(buf[--n]);
  }
  std::vector<std::uint8_t> bytes_;
};

// "MThd", length 6, format, track count, ticks per quarter; then "MTrk" chunks.
inline std::vector<std::uint8_t> WriteSmf(int format, std::uint16_t division,
                                          const std::vector<SmfTrack>& tracks) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  auto be16 = [&](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  };
  be16(static_cast<unsigned>(format));
  be16(static_cast<unsigned>(tracks.size()));
  be16(division);
  for (const SmfTrack& t : tracks) {
    const auto& b = t.Bytes();
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    std::uint32_t n = static_cast<std::uint32_t>(b.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The GS reset message (Roland, device 0x10, GS model, "mode set" at 40 00 7F
// with its checksum), without the enclosing F0 and F7.
inline const std::vector<std::uint8_t>& GsResetBody() {
  static const std::vector<std::uint8_t> body = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
  return body;
}

}  // namespace media
