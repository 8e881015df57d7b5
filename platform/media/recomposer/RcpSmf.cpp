/*
 * Serializes converted tracks into MIDI file bytes, or hands the same tracks to the player's song
 * builder without making bytes. For the file, a header chunk is followed by the tracks in their
 * order, each appended to one growing buffer. Both ways read the conversion without changing it
 * and rely on its events being in tick order.
 */
#include "platform/media/recomposer/RcpSmf.h"

#include <algorithm>

namespace media::rcp {
namespace {

// Seven bits per byte, collected lowest first and written out in reverse; every byte but the last
// has its high bit set. 200 becomes 81 48, and 0 still gives one byte.
void Vlq(std::vector<std::uint8_t>& out, std::uint64_t value) {
  std::uint8_t buf[10];
  int n = 0;
  buf[n++] = value & 0x7F;
  while (value >>= 7) buf[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
  while (n > 0) out.push_back(buf[--n]);
}

void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void WriteTrack(std::vector<std::uint8_t>& out, const TickTrack& track) {
  out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  // The length is not known yet: its four zero bytes end here and are filled in once the track is
  // written.
  const std::size_t start = out.size();
  std::int64_t now = 0;
  std::uint8_t running = 0;
  for (const TickEvent& e : track.events) {
    // An event earlier than the one before would make this difference negative, and so a huge
    // unsigned number.
    Vlq(out, static_cast<std::uint64_t>(e.tick - now));
    now = e.tick;
    const std::uint8_t* data = track.pool.data() + e.offset;
    if (e.status == 0xFF) {
      out.insert(out.end(), {0xFF, e.data1});
      Vlq(out, e.length);
      out.insert(out.end(), data, data + e.length);
      // Meta and exclusive events cancel running status, so the next channel message must write
      // its status byte again.
      running = 0;
    } else if (e.status == 0xF0) {
      out.push_back(0xF0);
      Vlq(out, e.length);
      out.insert(out.end(), data, data + e.length);
      running = 0;
    } else {
      if (e.status != running) out.push_back(e.status);
      running = e.status;
      out.push_back(e.data1);
      std::uint8_t type = e.status & 0xF0;
      // Program change and channel pressure carry a single data byte.
      if (type != 0xC0 && type != 0xD0) out.push_back(e.data2);
    }
  }
  // An end that lies before the last event is moved to it, giving a delta of 0.
  Vlq(out, static_cast<std::uint64_t>(std::max(track.end, now) - now));
  out.insert(out.end(), {0xFF, 0x2F, 0x00});
  const std::uint32_t length = static_cast<std::uint32_t>(out.size() - start);
  for (int i = 0; i < 4; ++i) out[start - 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

}  // namespace

std::vector<std::uint8_t> WriteSmf(const Conversion& conversion) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  Be32(out, 6);
  const auto tracks = static_cast<std::uint16_t>(conversion.tracks.size());
  const auto division = static_cast<std::uint16_t>(conversion.division);
  out.insert(out.end(), {0, 1, static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                         static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
  for (const TickTrack& t : conversion.tracks) WriteTrack(out, t);
  return out;
}

// The division is narrowed to 16 bits just as in WriteSmf, so both results count ticks alike.
MidiSong ToMidiSong(const Conversion& conversion, const EventWatcher& watch) {
  std::vector<TickTrackView> tracks;
  tracks.reserve(conversion.tracks.size());
  for (const TickTrack& t : conversion.tracks) tracks.push_back(TickTrackView{t.events, t.pool, t.end});
  return SongFromTickTracks(static_cast<std::uint16_t>(conversion.division), tracks, watch);
}

}  // namespace media::rcp
