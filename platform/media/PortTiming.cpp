/*
 * Bounds the port's wait times and spreads a song's events in one forward walk, so that what
 * follows a System Exclusive message waits until the wire has carried it.
 */
#include "platform/media/PortTiming.h"

#include <algorithm>

namespace media {

PortTiming PortTiming::Clamped(long settleMs, long gapMs) {
  PortTiming t;
  t.settle = std::chrono::milliseconds(std::clamp<long>(settleMs, 0, kMaxSettleMs));
  t.sysexGap = std::chrono::milliseconds(std::clamp<long>(gapMs, 0, kMaxGapMs));
  return t;
}

void PaceSysEx(MidiSong& song, const PortTiming& timing) {
  const std::int64_t gap = std::chrono::duration_cast<std::chrono::microseconds>(timing.sysexGap).count();
  std::int64_t free = 0;  // when the wire is free again
  EventList paced;
  for (MidiEvent e : song.events) {
    std::int64_t at = std::max<std::int64_t>(e.micros, free);
    e.micros = std::min(at, kMaxSongMicros);
    paced.push_back(e);
    if (e.status != 0xF0 || e.sysexLength == 0) continue;
    const std::size_t bytes = std::size_t{e.sysexLength} + 2;  // F0 ... F7
    // A message of 250 bytes holds the wire for 80,000 microseconds; being over kLargeSysEx, it
    // then adds the gap, 120,000 in all with the default 40 ms.
    free = e.micros + static_cast<std::int64_t>(bytes) * 1000000 / PortTiming::kWireBytesPerSecond;
    if (bytes > PortTiming::kLargeSysEx) free += gap;
  }
  song.events = std::move(paced);
  if (!song.events.empty())
    song.lengthMicros = std::max<std::int64_t>(song.lengthMicros, song.events.back().micros);
}

}  // namespace media
