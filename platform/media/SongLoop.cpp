/*
 * Finds the stretch of a song that loops, from text markers or controllers, and writes its passes
 * out as plain events. FindLoopPoints yields times, which UnrollLoop turns into places in the list
 * by binary search, so the events must be in time order and the points must come from the song as
 * it was before unrolling. UnrollLoop builds the new list apart and replaces the song's events and
 * length only at the end; when it declines, the song stays as it was.
 */
#include "platform/media/SongLoop.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace media {
namespace {

// Beyond this many events a loop is unrolled fewer times (at the least once,
// with its fade), or not at all: a hostile file cannot make the piece fill
// the memory.
constexpr std::size_t kMaxUnrolledEvents = 8'000'000;
// The fade's volume steps.
constexpr std::int64_t kFadeStepMicros = 100000;

// Text of nothing but white space gives an empty string, as both ends meet.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool IsControl(const MidiEvent& e, int controller) {
  return (e.status & 0xF0) == 0xB0 && e.data1 == controller;
}

// The time of the first controller `number` at or after `from`; -1 when none.
std::int64_t FirstControl(const MidiSong& song, int number, std::int64_t from = 0) {
  // The first match is the earliest one only because the events are in time order.
  for (const MidiEvent& e : song.events)
    if (e.micros >= from && IsControl(e, number)) return e.micros;
  return -1;
}

// The first end at or after the start (one at the start makes a loop of no
// length); -1 when none.
std::int64_t FirstControlAfter(const MidiSong& song, int number, std::int64_t start) {
  return FirstControl(song, number, start);
}

bool HoldsNote(const MidiSong& song, std::int64_t start, std::int64_t end) {
  // Only notes struck within the loop count: one held over from before the start does not, nor
  // does a note-on of velocity 0, which in MIDI is a note-off.
  for (const MidiEvent& e : song.events)
    if (e.micros >= start && e.micros < end && (e.status & 0xF0) == 0x90 && e.data2 > 0) return true;
  return false;
}

}  // namespace

const char* LoopModeName(LoopMode mode) {
  switch (mode) {
    case LoopMode::kTwice: return "2";
    case LoopMode::kFourTimes: return "4";
    case LoopMode::kForever: return "Forever";
    case LoopMode::kOnce: break;
  }
  return "Off";
}

std::optional<LoopMode> LoopModeFromName(const std::string& name) {
  // Compares with LoopModeName's own strings, so a new mode must be added to this list too before
  // its name can be read back.
  for (LoopMode mode : {LoopMode::kTwice, LoopMode::kFourTimes, LoopMode::kForever, LoopMode::kOnce})
    if (strcasecmp(name.c_str(), LoopModeName(mode)) == 0) return mode;
  return std::nullopt;
}

// 0 stands for no fixed count. UnrollLoop turns down fewer than one pass, so its overload that
// takes a mode deals with kForever before calling this.
int LoopPasses(LoopMode mode) {
  switch (mode) {
    case LoopMode::kTwice: return 2;
    case LoopMode::kFourTimes: return 4;
    case LoopMode::kForever: return 0;
    case LoopMode::kOnce: break;
  }
  return 1;
}

LoopPoints FindLoopPoints(const MidiSong& song) {
  LoopControls controls;
  for (const MidiEvent& e : song.events) controls.See(e);
  return FindLoopPoints(song, controls);
}

LoopPoints FindLoopPoints(const MidiSong& song, const LoopControls& controls) {
  std::int64_t start = -1, end = -1;
  // Markers first.
  for (const SongText& t : song.texts) {
    if (t.type != 0x06 && t.type != 0x01) continue;
    const std::string text = Trimmed(t.bytes);
    if (start < 0 && strcasecmp(text.c_str(), "loopStart") == 0) start = t.micros;
  }
  if (start >= 0) {
    // A start from a marker is paired only with a marker, the earliest by time, whatever the order
    // of the texts; the controllers are then ignored.
    for (const SongText& t : song.texts)
      if ((t.type == 0x06 || t.type == 0x01) && t.micros >= start &&
          strcasecmp(Trimmed(t.bytes).c_str(), "loopEnd") == 0 && (end < 0 || t.micros < end))
        end = t.micros;
  } else {
    // With emidi_ set, 118 and 119 win over 116 and 117, and 110 and 111 are not looked at.
    // Without it, 110 opens the loop and 111 closes it, while 111 in a song with no 110 is itself
    // the start and the loop runs to the song's end.
    if (controls.emidi_) {
      if ((start = controls.first118_) >= 0) {
        end = FirstControlAfter(song, 119, start);
      } else if ((start = controls.first116_) >= 0) {
        end = FirstControlAfter(song, 117, start);
      }
    } else if (controls.first110_ >= 0) {
      start = controls.first110_;
      end = FirstControlAfter(song, 111, start);
    } else {
      start = controls.first111_;
    }
  }
  LoopPoints loop;
  if (start < 0) return loop;
  if (end < 0 || end > song.lengthMicros) end = song.lengthMicros;
  if (end - start < kMinLoopMicros || !HoldsNote(song, start, end)) return loop;
  loop.startMicros = start;
  loop.endMicros = end;
  return loop;
}

UnrolledLoop UnrollLoop(MidiSong& song, const LoopPoints& loop, LoopMode mode) {
  if (mode == LoopMode::kOnce) return {};
  return mode == LoopMode::kForever ? UnrollLoop(song, loop, 1, true)
                                    : UnrollLoop(song, loop, LoopPasses(mode), false);
}

UnrolledLoop UnrollLoop(MidiSong& song, const LoopPoints& loop, int passes, bool endless) {
  UnrolledLoop result;
  if (passes < 1 || !loop.Present()) return result;
  if (endless) passes = 1;
  const std::int64_t start = loop.startMicros, length = loop.endMicros - loop.startMicros;
  const auto& events = song.events;
  // An event exactly at startMicros belongs to the body, one at endMicros does not, since that
  // instant is already the start of the next pass.
  const auto first = std::lower_bound(events.begin(), events.end(), start,
                                      [](const MidiEvent& e, std::int64_t t) { return e.micros < t; });
  const auto last = std::lower_bound(first, events.end(), loop.endMicros,
                                     [](const MidiEvent& e, std::int64_t t) { return e.micros < t; });
  const std::size_t prefix = static_cast<std::size_t>(first - events.begin());
  const std::size_t body = static_cast<std::size_t>(last - first);

  // How many passes fit: the fade takes as many more as its length needs.
  const std::int64_t fadePasses = endless ? 0 : (kLoopFadeMicros + length - 1) / length;
  // The fade's passes are rounded up: a fade of 2.5 loop lengths needs 3, so two full passes are
  // counted as 5 bodies.
  auto fits = [&](int n) {
    const std::int64_t total = n + fadePasses;
    const std::int64_t endMicros = start + n * length + (endless ? 0 : kLoopFadeMicros);
    return prefix + static_cast<std::size_t>(total) * (body + 4 * 128) <= kMaxUnrolledEvents &&
           endMicros <= kMaxSongMicros;
  };
  while (passes > 1 && !fits(passes)) --passes;
  if (!fits(passes)) return result;

  std::vector<MidiEvent> out(events.begin(), first);
  out.reserve(prefix + static_cast<std::size_t>(passes + fadePasses) * body + 1024);
  std::array<bool, 32 * 128> sounding{};  // by port, channel and key
  std::array<int, 32> volume;
  volume.fill(100);
  auto track = [&](const MidiEvent& e) {
    const std::uint8_t type = e.status & 0xF0;
    if (type == 0x90) sounding[ChannelOf(e) * 128 + e.data1] = true;
    if (type == 0x80) sounding[ChannelOf(e) * 128 + e.data1] = false;
    if (IsControl(e, 7)) volume[ChannelOf(e)] = e.data2;
  };
  // Notes held into the loop and volumes set before it must be known by the first jump, so the
  // part before the loop is tracked too.
  for (const MidiEvent& e : out) track(e);
  // Every note still sounding ends at `at`.
  auto endNotes = [&](std::int64_t at) {
    for (int i = 0; i < 32 * 128; ++i)
      if (sounding[i]) {
        MidiEvent off;
        off.micros = at;
        // Index 2108 is 16 * 128 + 60: key 60 on channel 0 of port 1.
        off.status = static_cast<std::uint8_t>(0x80 | ((i / 128) & 0x0F));
        off.port = i >= 16 * 128 ? 1 : 0;
        off.data1 = static_cast<std::uint8_t>(i % 128);
        off.data2 = 0x40;
        out.push_back(off);
        sounding[i] = false;
      }
  };
  // One pass from `offset` on; a note-off whose note has been ended at the
  // jump already is left out, as is everything from `cut` on.
  const std::int64_t fadeStart = start + passes * length;
  const std::int64_t fadeEnd = fadeStart + kLoopFadeMicros;
  std::int64_t nextStep = fadeStart;
  // Falls in a straight line from 1 to 0: halfway through the fade a channel volume of 100 goes
  // out as 50.
  auto gain = [&](std::int64_t t) {
    return std::clamp(1.0 - static_cast<double>(t - fadeStart) / kLoopFadeMicros, 0.0, 1.0);
  };
  // Steps are written only when an event of the pass reaches their time. Those between a pass's
  // last event and the jump therefore land behind the jump's note-offs, which the sort at the end
  // puts right.
  auto steps = [&](std::int64_t upTo) {
    for (; nextStep <= upTo && nextStep <= fadeEnd; nextStep += kFadeStepMicros)
      for (int ch = 0; ch < (song.ports > 1 ? 32 : 16); ++ch) {
        MidiEvent cc;
        cc.micros = nextStep;
        cc.status = static_cast<std::uint8_t>(0xB0 | (ch & 0x0F));
        cc.port = ch >= 16 ? 1 : 0;
        cc.data1 = 7;
        cc.data2 = static_cast<std::uint8_t>(std::lround(volume[ch] * gain(nextStep)));
        out.push_back(cc);
      }
  };
  auto pass = [&](std::int64_t offset, bool fading) {
    for (auto it = first; it != last; ++it) {
      MidiEvent e = *it;
      e.micros = e.micros + offset;
      if (fading && e.micros >= fadeEnd) return false;
      const std::uint8_t type = e.status & 0xF0;
      if (type == 0x80 && !sounding[ChannelOf(e) * 128 + e.data1]) continue;
      if (fading) steps(e.micros);
      // Tracked before the scaling below, so volume holds the piece's own value; a faded one would
      // be scaled again at the next step.
      track(e);
      if (fading && IsControl(e, 7))
        e.data2 = static_cast<std::uint8_t>(std::lround(volume[ChannelOf(e)] * gain(e.micros)));
      out.push_back(e);
    }
    return true;
  };
  result.active = true;
  result.startMicros = start;
  result.lengthMicros = length;
  result.passes = passes;
  result.endless = endless;
  result.repeatFrom = prefix;
  for (int p = 0; p < passes; ++p) {
    // For a loop from 1 s to 3 s played twice, the offsets are 0 and 2 s, the notes end at 3 s and
    // 5 s, and the fade starts at 5 s.
    pass(p * length, false);
    endNotes(start + (p + 1) * length);
  }
  // The list now stops at the loop's end, and what followed it is dropped. Since the part before
  // the loop was copied unchanged, repeatFrom is the index of the loop's first event here as well.
  if (endless) {
    song.events = EventList(out);
    song.lengthMicros = start + length;
    return result;
  }
  for (std::int64_t offset = passes * length; offset < passes * length + kLoopFadeMicros; offset += length) {
    // A pass cut off by the fade's end skips its own endNotes; the call after the steps below ends
    // what still sounds.
    if (!pass(offset, true)) break;
    endNotes(std::min(start + offset + length, fadeEnd));
  }
  // Sends the steps still due when the last pass had no event late enough to bring them out.
  steps(fadeEnd);
  endNotes(fadeEnd);
  // The jumps' note-offs and the steps went in at their times; the list
  // stays in time order with them.
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(prefix), out.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.micros < b.micros; });
  song.events = EventList(out);
  song.lengthMicros = fadeEnd;
  return result;
}

}  // namespace media
