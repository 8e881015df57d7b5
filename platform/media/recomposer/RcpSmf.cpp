#include "platform/media/recomposer/RcpSmf.h"

#include <algorithm>
#include <numeric>

namespace media::rcp {
namespace {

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

// The indices of a track's events in tick order; ties keep the order in
// which they were made. A track is made nearly in order (only the note-offs
// that end within one event's step come in key order), so an insertion sort
// has little to move; a track far out of order (a conductor track gathering
// every track's cues) is sorted whole once the moves run past what a nearly
// ordered track needs.
std::vector<std::uint32_t> TickOrder(const TickTrack& track) {
  const std::vector<TickEvent>& events = track.events;
  std::vector<std::uint32_t> order(events.size());
  std::iota(order.begin(), order.end(), 0u);
  std::size_t moves = 0;
  const std::size_t budget = 16 * events.size() + 1024;
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::uint32_t index = order[i];
    const std::int64_t tick = events[index].tick;
    std::size_t j = i;
    for (; j > 0 && events[order[j - 1]].tick > tick; --j) order[j] = order[j - 1];
    order[j] = index;
    moves += i - j;
    if (moves > budget) {
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return events[a].tick < events[b].tick || (events[a].tick == events[b].tick && a < b);
      });
      break;
    }
  }
  return order;
}

void WriteTrack(std::vector<std::uint8_t>& out, const TickTrack& track) {
  const std::vector<std::uint32_t> order = TickOrder(track);
  out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
  const std::size_t start = out.size();
  std::int64_t now = 0;
  std::uint8_t running = 0;
  for (std::uint32_t index : order) {
    const TickEvent& e = track.events[index];
    Vlq(out, static_cast<std::uint64_t>(e.tick - now));
    now = e.tick;
    const std::uint8_t* data = track.pool.data() + e.offset;
    if (e.status == 0xFF) {
      out.insert(out.end(), {0xFF, e.data1});
      Vlq(out, e.length);
      out.insert(out.end(), data, data + e.length);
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
      if (type != 0xC0 && type != 0xD0) out.push_back(e.data2);
    }
  }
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

MidiSong ToMidiSong(const Conversion& conversion, const EventWatcher& watch) {
  std::vector<std::vector<std::uint32_t>> orders;
  orders.reserve(conversion.tracks.size());
  for (const TickTrack& t : conversion.tracks) orders.push_back(TickOrder(t));
  auto events = [&](std::size_t index, TrackEventSink& sink) -> std::uint64_t {
    const TickTrack& track = conversion.tracks[index];
    std::int64_t now = 0;
    for (std::uint32_t i : orders[index]) {
      const TickEvent& e = track.events[i];
      now = e.tick;
      const auto tick = static_cast<std::uint64_t>(e.tick);
      const std::span<const std::uint8_t> data(track.pool.data() + e.offset, e.length);
      if (e.status == 0xFF) {
        sink.Meta(tick, e.data1, data);
      } else if (e.status == 0xF0) {
        sink.SysEx(tick, data);
      } else {
        std::uint8_t type = e.status & 0xF0;
        sink.Channel(tick, e.status, e.data1, type != 0xC0 && type != 0xD0 ? e.data2 : 0);
      }
    }
    return static_cast<std::uint64_t>(std::max(track.end, now));
  };
  return SongFromTracks(static_cast<std::uint16_t>(conversion.division), conversion.tracks.size(), events,
                        watch);
}

}  // namespace media::rcp
