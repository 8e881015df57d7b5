#include "platform/media/recomposer/RcpConvert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>

#include "platform/media/recomposer/RcpControl.h"
#include "platform/media/recomposer/RcpFlatten.h"
#include "platform/media/recomposer/RcpSysex.h"

namespace media::rcp {
namespace {

// A time at which an event is kept: from 0 to kMaxTick.
std::int32_t Tick(std::int64_t tick) { return static_cast<std::int32_t>(std::max<std::int64_t>(tick, 0)); }

}  // namespace

void TickTrack::Meta(std::int64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
  if (tick > kMaxTick) return;
  events.push_back(TickEvent{Tick(tick), 0xFF, type, 0, static_cast<std::uint32_t>(pool.size()),
                             static_cast<std::uint32_t>(data.size())});
  pool.insert(pool.end(), data.begin(), data.end());
}

void TickTrack::Meta(std::int64_t tick, std::uint8_t type, const std::string& text) {
  Meta(tick, type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void TickTrack::SysEx(std::int64_t tick, std::span<const std::uint8_t> message) {
  if (tick > kMaxTick || message.empty()) return;
  events.push_back(TickEvent{Tick(tick), 0xF0, 0, 0, static_cast<std::uint32_t>(pool.size()),
                             static_cast<std::uint32_t>(message.size() - 1)});
  pool.insert(pool.end(), message.begin() + 1, message.end());
}

std::string TrimSpaces(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

namespace {

// Steps (48 to a quarter note) over which a gradual tempo change runs, by the
// change's speed 1-255.
constexpr std::array<std::uint8_t, 256> kGradation = {
    0,   255, 225, 208, 195, 186, 178, 171, 165, 160, 156, 151, 148, 144, 141, 138, 135, 132, 130, 128,
    125, 123, 121, 119, 117, 116, 114, 112, 111, 109, 108, 106, 105, 104, 102, 101, 100, 99,  98,  96,
    95,  94,  93,  92,  91,  90,  89,  88,  87,  86,  86,  85,  84,  83,  82,  81,  81,  80,  79,  78,
    78,  77,  76,  76,  75,  74,  74,  73,  72,  72,  71,  70,  70,  69,  69,  68,  67,  67,  66,  66,
    65,  65,  64,  64,  63,  63,  62,  62,  61,  61,  60,  60,  59,  59,  58,  58,  57,  57,  56,  56,
    56,  55,  55,  54,  54,  53,  53,  53,  52,  52,  51,  51,  51,  50,  50,  49,  49,  49,  48,  48,
    48,  47,  47,  47,  46,  46,  45,  45,  45,  44,  44,  44,  43,  43,  43,  42,  42,  42,  42,  41,
    41,  41,  40,  40,  40,  39,  39,  39,  38,  38,  38,  38,  37,  37,  37,  36,  36,  36,  36,  35,
    35,  35,  35,  34,  34,  34,  33,  33,  33,  33,  32,  32,  32,  32,  31,  31,  31,  31,  30,  30,
    30,  30,  29,  29,  29,  29,  29,  28,  28,  28,  28,  27,  27,  27,  27,  26,  26,  26,  26,  26,
    25,  25,  25,  25,  25,  24,  24,  24,  24,  23,  23,  23,  23,  23,  22,  22,  22,  22,  22,  21,
    21,  21,  21,  21,  20,  20,  20,  20,  20,  20,  19,  19,  19,  19,  19,  18,  18,  18,  18,  18,
    17,  17,  17,  17,  17,  17,  16,  16,  16,  16,  16,  16,  15,  15,  15,  15};

// µs per beat of a tempo, at least 1 beat per minute and at most what a
// tempo event's three bytes hold (about 3.6 beats per minute).
std::uint32_t MicrosPerBeat(long bpm) {
  return static_cast<std::uint32_t>(std::min(60000000 / std::max(bpm, 1L), 0xFFFFFFL));
}

// The key signature meta event's data for a key code: bits 0-3 the number
// of sharps (0-7) or 8 + the number of flats, bit 4 minor.
std::array<std::uint8_t, 2> KeySignature(std::uint8_t code) {
  int k = code & 0x0F;
  int sf = k < 8 ? k : 8 - k;
  return {static_cast<std::uint8_t>(static_cast<std::int8_t>(sf)),
          static_cast<std::uint8_t>((code >> 4) & 1)};
}

// The text carried by an event and its continuation records: RCP records
// hold two bytes each (bytes 2-3), G36 records five (bytes 1-5). Trailing F7
// padding is removed.
std::string CarriedBytes(const Song& song, const Track& track, const FlatEvent& e, bool includeFirst) {
  std::string s;
  const std::size_t from = song.layout == Layout::kRcp ? 2 : 1;
  const std::size_t to = static_cast<std::size_t>(song.RecordSize());
  for (std::uint32_t k = includeFirst ? 0 : 1; k <= e.continuations; ++k) {
    const Record& r = track.records[e.record + k];
    for (std::size_t b = from; b < to; ++b) s.push_back(static_cast<char>(r.raw[b]));
  }
  while (!s.empty() && static_cast<std::uint8_t>(s.back()) == 0xF7) s.pop_back();
  return s;
}

const char* KeyScanAction(unsigned code) {
  static const char* const kShowTrack[] = {"Show 11th track", "Show 12th track", "Show 13th track",
                                           "Show 14th track", "Show 15th track", "Show 16th track",
                                           "Show 17th track", "Show 18th track"};
  static const char* const kShowFirst[] = {"Show 1st track", "Show 2nd track", "Show 3rd track",
                                           "Show 4th track", "Show 5th track", "Show 6th track",
                                           "Show 7th track", "Show 8th track", "Show 9th track"};
  if (code == 12) return "Suspend playing";
  if (code == 18) return "Increase play bias";
  if (code == 23) return "Stop playing";
  if (code == 32) return "Show main screen";
  if (code >= 33 && code <= 40) return kShowTrack[code - 33];
  if (code == 48) return "Show 10th track";
  if (code >= 49 && code <= 57) return kShowFirst[code - 49];
  if (code == 61) return "Mute 1st track";
  return "Unknown";
}

int PortOf(std::uint8_t channelByte) { return (channelByte & 0x80) ? 0 : channelByte / 16; }

// One tempo command of a track: from `tick` on the tempo goes to `bpm`, at
// once (`steps` 0) or gradually over `steps` steps of 1/48 beat.
struct TempoChange {
  std::int64_t tick;
  long bpm;
  int steps;
};

// Measure lengths of one flattened track: the sums of the steps of the
// events below F5 up to each measure or track end, zero sums left out.
std::vector<std::int64_t> MeasureLengths(const Track& track, const std::vector<FlatEvent>& flat) {
  std::vector<std::int64_t> lengths;
  std::int64_t sum = 0;
  for (const FlatEvent& e : flat) {
    if (e.code == 0xFD || e.code == 0xFE) {
      if (sum != 0) lengths.push_back(sum);
      sum = 0;
    } else if (e.code < 0xF5 && e.record != FlatEvent::kNoRecord) {
      sum += track.records[e.record].st;
    }
  }
  return lengths;
}

// Time signatures from the measures the tracks agree on, bar by bar: the
// length most tracks share wins (ties: the earlier track), and only the
// tracks that had it go on voting. Empty when a bar is longer than the
// initial signature allows or not a whole number of sixteenths.
std::vector<std::int64_t> AgreedMeasures(const std::vector<std::vector<std::int64_t>>& perTrack, int timeBase,
                                         int numerator, int denominator) {
  std::vector<std::size_t> voters(perTrack.size());
  for (std::size_t i = 0; i < voters.size(); ++i) voters[i] = i;
  std::vector<std::int64_t> agreed;
  const double limit = std::max(static_cast<double>(timeBase) * numerator * 2 / denominator, 384.0);
  for (std::size_t m = 0;; ++m) {
    std::vector<std::size_t> present;
    for (std::size_t v : voters)
      if (m < perTrack[v].size()) present.push_back(v);
    if (present.empty()) break;
    std::int64_t best = 0;
    std::size_t bestVotes = 0;
    for (std::size_t v : present) {
      std::int64_t length = perTrack[v][m];
      std::size_t votes = static_cast<std::size_t>(std::count_if(
          present.begin(), present.end(), [&](std::size_t w) { return perTrack[w][m] == length; }));
      if (votes > bestVotes) best = length, bestVotes = votes;
    }
    if (static_cast<double>(best) > limit || (best * 4) % timeBase != 0) return {};
    agreed.push_back(best);
    voters.clear();
    for (std::size_t v : present)
      if (perTrack[v][m] == best) voters.push_back(v);
  }
  return agreed;
}

std::array<std::uint8_t, 4> TimeSignature(int numerator, int denominator) {
  int power = 0;
  while ((1 << power) < denominator && power < 30) ++power;
  return {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(power), 0x18, 0x08};
}

// Puts a track's events in the order of their ticks; ties keep the order in
// which they were made. A track is made nearly in order (only the note-offs
// that end within one event's step come in key order), so an insertion sort
// has little to move; a track far out of order (a conductor track gathering
// every track's cues) is sorted whole once the moves run past what a nearly
// ordered track needs.
void SortByTick(std::vector<TickEvent>& events) {
  std::size_t moves = 0;
  const std::size_t budget = 16 * events.size() + 1024;
  for (std::size_t i = 1; i < events.size(); ++i) {
    if (events[i - 1].tick <= events[i].tick) continue;
    const TickEvent e = events[i];
    std::size_t j = i;
    for (; j > 0 && events[j - 1].tick > e.tick; --j) events[j] = events[j - 1];
    events[j] = e;
    moves += i - j;
    if (moves > budget) {
      std::stable_sort(events.begin(), events.end(),
                       [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
      return;
    }
  }
}

class Scheduler {
 public:
  Scheduler(const Song& song, bool samePort, std::int64_t setup, std::vector<std::string>& warnings)
      : song_(song), samePort_(samePort), setup_(setup), warnings_(warnings) {}

  // Schedules one flattened track; its tempo commands go to `tempo`, its key
  // changes and cue points to the conductor.
  TickTrack Run(const Track& track, const std::vector<FlatEvent>& flat, TickTrack& conductor,
                std::vector<TempoChange>& tempo);

 private:
  const Song& song_;
  bool samePort_;
  std::int64_t setup_;
  std::vector<std::string>& warnings_;
};

TickTrack Scheduler::Run(const Track& track, const std::vector<FlatEvent>& flat, TickTrack& conductor,
                         std::vector<TempoChange>& tempo) {
  TickTrack out;
  // At most two events for each: a note's on and off, a pattern's name and
  // message, a bank and a program; made in place, without growing.
  out.events.reserve(2 * flat.size() + 2);
  std::int64_t t = setup_ + song_.StShift(track);
  bool on = !(track.channel & 0x80);
  int channel = track.channel & 0x0F;
  int port = PortOf(track.channel);
  const bool rhythm = track.keyShift & 0x80;
  const int shift = rhythm ? 0 : song_.playBias + (static_cast<std::int8_t>(track.keyShift << 1) >> 1);
  std::array<std::int64_t, 128> gate;  // remaining length of each sounding key, -1 idle
  std::array<std::uint8_t, 128> noteChannel{};
  gate.fill(-1);
  // The sounding keys as bits, so that each event visits only those.
  std::uint64_t soundingKeys[2] = {0, 0};
  auto forEachSounding = [&](auto&& visit) {
    for (int word = 0; word < 2; ++word)
      for (std::uint64_t m = soundingKeys[word]; m != 0; m &= m - 1) visit(word * 64 + std::countr_zero(m));
  };
  DeviceRegisters regs;
  std::vector<std::uint8_t> message;

  out.Meta(0, 0x03, TrimSpaces(track.name));
  if (!samePort_) out.Meta(0, 0x21, std::array<std::uint8_t, 1>{static_cast<std::uint8_t>(port)});

  // The value a pattern's channel code stands for.
  auto patternChannel = [&]() -> int { return !on ? -1 : samePort_ ? channel : port * 16 + channel; };
  auto sounding = [&] {
    std::int64_t longest = 0;
    forEachSounding([&](int key) { longest = std::max(longest, gate[key]); });
    return longest;
  };

  for (const FlatEvent& e : flat) {
    if (t > kMaxTick) {
      Warn(warnings_, "a track is longer than a MIDI file can hold; it is cut");
      break;
    }
    const Record* r = e.record == FlatEvent::kNoRecord ? nullptr : &track.records[e.record];
    const unsigned gt = r ? r->gt : 0;
    const unsigned ve = r ? r->ve : 0;
    std::int64_t st = r ? r->st : 0;
    const std::uint8_t code = e.code;
    const std::uint8_t status = static_cast<std::uint8_t>(channel);

    if (code < 0x80) {
      if (on && gt > 0 && ve > 0 && ve <= 0x7F) {
        int key = code + shift;
        if (key < 0 || key > 127) {
          Warn(warnings_, "a note transposed out of range is dropped");
        } else {
          if (gate[key] < 0) {
            out.Channel(t, static_cast<std::uint8_t>(0x90 | status), static_cast<std::uint8_t>(key),
                        static_cast<std::uint8_t>(ve));
            noteChannel[key] = status;
            soundingKeys[key / 64] |= std::uint64_t{1} << (key % 64);
          }
          gate[key] = gt;
        }
      }
    } else if (code >= 0x90 && code <= 0x97) {
      const UserSysex& u = song_.userSysex[code - 0x90];
      if (gt <= 0x7F && ve <= 0x7F) {
        out.Meta(t, 0x01, TrimSpaces(u.name));
        // An empty pattern would make a message with no content at all.
        if (!u.pattern.empty() && ExpandPattern(u.pattern, gt, ve, patternChannel(), message))
          out.SysEx(t, message);
      }
    } else if (code == 0x98) {
      if (e.continuations > 0) {
        std::string body = CarriedBytes(song_, track, e, false);
        if (ExpandPattern(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), gt, ve,
                          patternChannel(), message))
          out.SysEx(t, message);
      }
    } else if (code == 0x99) {
      const char* kind = gt == 0 ? "MCI: " : gt == 1 ? "RUN: " : "???: ";
      conductor.Meta(t, 0x07, kind + CarriedBytes(song_, track, e, false));
    } else if (DeviceCommand(code, gt, ve, on ? channel : -1, regs, message)) {
      if (!message.empty()) out.SysEx(t, message);
    } else {
      switch (code) {
        case 0xE1:
        case 0xE2:
          if (on && gt <= 0x7F && ve <= 0x7F) {
            out.Channel(t, static_cast<std::uint8_t>(0xB0 | status), code == 0xE1 ? 0x20 : 0x00,
                        static_cast<std::uint8_t>(ve));
            out.Channel(t, static_cast<std::uint8_t>(0xC0 | status), static_cast<std::uint8_t>(gt));
          }
          break;
        case 0xE5: conductor.Meta(t, 0x07, std::string("KeyScan: ") + KeyScanAction(gt)); break;
        case 0xE6:
          if (gt == 0) {
            on = false;
          } else if (gt <= 32) {
            on = true;
            channel = static_cast<int>((gt - 1) % 16);
            int newPort = static_cast<int>((gt - 1) / 16);
            if (newPort != port)
              out.Meta(t, 0x21, std::array<std::uint8_t, 1>{static_cast<std::uint8_t>(newPort)});
            port = newPort;
          }
          break;
        case 0xE7: {
          if (gt == 0) break;
          const long target =
              std::max(1L, static_cast<long>(static_cast<std::int64_t>(song_.tempo) * gt / 64));
          tempo.push_back(
              TempoChange{std::max<std::int64_t>(t, 0), target, ve == 0 ? 0 : kGradation[ve & 0xFF]});
          break;
        }
        case 0xEA:
          if (on && gt <= 0x7F)
            out.Channel(t, static_cast<std::uint8_t>(0xD0 | status), static_cast<std::uint8_t>(gt));
          break;
        case 0xEB:
        case 0xED:
        case 0xEE:
          if (on && gt <= 0x7F && ve <= 0x7F) {
            std::uint8_t type = code == 0xEB ? 0xB0 : code == 0xED ? 0xA0 : 0xE0;
            out.Channel(t, static_cast<std::uint8_t>(type | status), static_cast<std::uint8_t>(gt),
                        static_cast<std::uint8_t>(ve));
          }
          break;
        case 0xEC:
          if (on && gt <= 0x7F)
            out.Channel(t, static_cast<std::uint8_t>(0xC0 | status), static_cast<std::uint8_t>(gt));
          break;
        case 0xF5: {
          auto key = KeySignature(static_cast<std::uint8_t>(r ? r->st : 0));
          conductor.Meta(t, 0x59, key);
          st = 0;
          break;
        }
        case 0xF6: {
          out.Meta(t, 0x01, TrimSpaces(CarriedBytes(song_, track, e, true)));
          st = 0;
          break;
        }
        case 0xF9:
        case 0xF8:
          // An endless loop played once (LoopRules::markEndless).
          if (r == nullptr) out.Meta(t, 0x06, std::string(code == 0xF9 ? "loopStart" : "loopEnd"));
          st = 0;
          break;
        case 0xFE: st = sounding(); break;
        default: st = 0; break;  // measure ends and unknown codes take no time
      }
    }

    // Notes whose gate ends within this event's step are released, on the
    // channel they started on, in ascending key order.
    forEachSounding([&](int key) {
      if (gate[key] <= st) {
        out.Channel(t + gate[key], static_cast<std::uint8_t>(0x90 | noteChannel[key]),
                    static_cast<std::uint8_t>(key), 0);
        gate[key] = -1;
        soundingKeys[key / 64] &= ~(std::uint64_t{1} << (key % 64));
      } else {
        gate[key] -= st;
      }
    });
    t += st;
  }
  // A track that lacks its end record still ends its notes.
  std::int64_t rest = sounding();
  forEachSounding([&](int key) {
    out.Channel(t + gate[key], static_cast<std::uint8_t>(0x90 | noteChannel[key]),
                static_cast<std::uint8_t>(key), 0);
  });
  t += rest;
  out.end = std::clamp<std::int64_t>(t, 0, kMaxTick);
  return out;
}

}  // namespace

Conversion Convert(const Song& song, const ConvertOptions& options) {
  Conversion conv;
  conv.division = song.timeBase;
  conv.warnings = song.warnings;

  // Phase one: every track is flattened, muted ones included. Each track has
  // its part of the song's budget, an equal share of what the tracks before
  // it left, so one runaway track cannot leave the others empty.
  FlattenBudget budget;
  std::vector<std::vector<FlatEvent>> flat;
  std::vector<std::vector<std::int64_t>> measures;
  std::string cut;
  for (std::size_t k = 0; k < song.tracks.size(); ++k) {
    const std::size_t left = song.tracks.size() - k;
    FlattenBudget part{budget.steps / left, budget.events / left};
    const FlattenBudget given = part;
    LoopRules rules;
    rules.markEndless = options.endlessLoopMarkers;
    flat.push_back(Flatten(song, song.tracks[k], part, conv.warnings, rules));
    measures.push_back(MeasureLengths(song.tracks[k], flat.back()));
    budget.steps -= given.steps - part.steps;
    budget.events -= given.events - part.events;
    if (part.cut) cut += (cut.empty() ? " " : ", ") + std::to_string(k + 1);
  }
  if (!cut.empty())
    conv.warnings.push_back("loops unroll to too many events; the song is cut short in track" +
                            std::string(cut.find(',') != std::string::npos ? "s" : "") + cut);

  // The initial signature is the header's only for a whole-note
  // denominator; songs start in 4/4 otherwise, and the measures the tracks
  // agree on set the signatures from there.
  const bool headerSignature = song.denominator == 1;
  const int numerator = headerSignature ? song.numerator : 4;
  const int denominator = headerSignature ? 1 : 4;

  ControlSetup setup;
  if (!options.folder.empty())
    setup = LoadControlSetup(song, options.folder, numerator, denominator, conv.warnings);

  bool samePort = true;
  for (const Track& t : song.tracks)
    if (PortOf(t.channel) != PortOf(song.tracks.front().channel)) samePort = false;

  TickTrack conductor;
  conductor.Meta(0, 0x03, TrimSpaces(song.title));
  bool memo = false;
  for (const std::string& row : song.memo)
    if (row.find_first_not_of(std::string(" \0", 2)) != std::string::npos) memo = true;
  if (memo)
    for (const std::string& row : song.memo) conductor.Meta(0, 0x01, row);
  conductor.Meta(0, 0x58, TimeSignature(numerator, denominator));
  conductor.Meta(0, 0x59, KeySignature(song.key));
  const std::uint32_t songMicros = MicrosPerBeat(song.tempo);
  const std::uint32_t firstMicros = setup.micros != 0 ? setup.micros : songMicros;
  {
    std::array<std::uint8_t, 3> t = {static_cast<std::uint8_t>(firstMicros >> 16),
                                     static_cast<std::uint8_t>(firstMicros >> 8),
                                     static_cast<std::uint8_t>(firstMicros)};
    conductor.Meta(0, 0x51, t);
  }

  std::vector<std::int64_t> agreed = AgreedMeasures(measures, song.timeBase, numerator, denominator);
  {
    std::array<std::uint8_t, 4> previous = TimeSignature(numerator, denominator);
    std::int64_t start = setup.length;
    for (std::int64_t length : agreed) {
      int d = std::min(denominator, 16);
      while (d < 16 && (length * d) % (4 * song.timeBase) != 0) d *= 2;
      auto sig = TimeSignature(static_cast<int>(length * d / (4 * song.timeBase)), d);
      if (sig != previous) conductor.Meta(start, 0x58, sig);
      previous = sig;
      start += length;
    }
  }

  std::vector<TickTrack> tracks;
  std::vector<TempoChange> tempo;
  if (!setup.messages.empty()) {
    TickTrack sysex;
    sysex.Meta(0, 0x03, std::string("SysEx from control file"));
    for (std::size_t i = 0; i < setup.messages.size(); ++i) sysex.SysEx(setup.ticks[i], setup.messages[i]);
    sysex.end = setup.length;
    SortByTick(sysex.events);
    tracks.push_back(std::move(sysex));
    if (setup.micros != 0) tempo.push_back(TempoChange{setup.restoreTick, song.tempo, 0});
  }
  Scheduler scheduler(song, samePort, setup.length, conv.warnings);
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    // Empty tracks hold only their end. (A damaged track that lost its end
    // but holds one note or command still plays.)
    if (song.tracks[i].muted || flat[i].empty() || (flat[i].size() == 1 && flat[i][0].code >= 0xF5)) continue;
    tracks.push_back(scheduler.Run(song.tracks[i], flat[i], conductor, tempo));
    SortByTick(tracks.back().events);  // while it is fresh in the cache
    // Its room goes to the tracks still to be made.
    std::vector<FlatEvent>().swap(flat[i]);
  }

  // Tempo: the commands of all tracks in the order of their ticks (at one
  // tick, later tracks last, so that they win). A gradual change starts from
  // the song's tempo at its tick, whichever track set it, and any later
  // command, of any track, ends what is left of it. A change is written
  // where the tempo differs from the tick before, up to the end of the
  // longest track.
  std::int64_t end = 0;
  for (const TickTrack& t : tracks) end = std::max(end, t.end);
  std::stable_sort(tempo.begin(), tempo.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  std::map<std::int64_t, std::uint32_t> map;
  for (const TempoChange& c : tempo) {
    map.erase(map.upper_bound(c.tick), map.end());
    if (c.steps == 0) {
      map[c.tick] = MicrosPerBeat(c.bpm);
      continue;
    }
    auto at = map.upper_bound(c.tick);
    const std::uint32_t micros = at == map.begin() ? firstMicros : std::prev(at)->second;
    const long current = std::max(1L, static_cast<long>(60000000 / micros));
    for (int i = 0; i < c.steps; i += 2) {
      long bpm = static_cast<long>(std::trunc(current + static_cast<double>(c.bpm - current) * i / c.steps));
      map[c.tick + static_cast<std::int64_t>(i) * song.timeBase / 48] = MicrosPerBeat(bpm);
    }
    map[c.tick + static_cast<std::int64_t>(c.steps) * song.timeBase / 48] = MicrosPerBeat(c.bpm);
  }
  std::uint32_t previous = firstMicros;
  for (const auto& [tick, micros] : map) {
    if (tick >= end) break;
    if (micros == previous) continue;
    std::array<std::uint8_t, 3> t = {static_cast<std::uint8_t>(micros >> 16),
                                     static_cast<std::uint8_t>(micros >> 8),
                                     static_cast<std::uint8_t>(micros)};
    conductor.Meta(tick, 0x51, t);
    previous = micros;
  }
  conductor.end = end;

  conv.tracks.push_back(std::move(conductor));
  for (TickTrack& t : tracks) conv.tracks.push_back(std::move(t));
  SortByTick(conv.tracks.front().events);
  return conv;
}

}  // namespace media::rcp
