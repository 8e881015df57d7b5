#include "platform/media/recomposer/RcpFlatten.h"

#include <algorithm>

namespace media::rcp {
namespace {

constexpr int kMaxSameMeasureHops = 100;

struct OpenLoop {
  std::size_t start;  // index of the loop start record
  long returnIndex;   // the same-measure return index when it opened
  long counter;       // plays left; -1 until the loop end is first reached
  long outputMark;    // last output event before the loop, -1 for none
};

}  // namespace

long SameMeasureTarget(const Song& song, const Track& track, const Record& r) {
  long index;
  if (song.layout == Layout::kRcp) {
    // Bytes 2-3: the offset from the track header, in whole 4-byte records
    // after the 44-byte header; the two low bits of byte 2 belong to the
    // measure number.
    long offset = (r.raw[2] & 0xFC) + 256L * r.raw[3];
    if (offset < 44 || (offset - 44) % 4 != 0) return -1;
    index = (offset - 44) / 4;
  } else {
    index = static_cast<long>(r.raw[4] | (r.raw[5] << 8)) - 48;
  }
  if (index < 0 || index >= static_cast<long>(track.records.size())) return -1;
  return index;
}

std::vector<FlatEvent> Flatten(const Song& song, const Track& track, FlattenBudget& budget,
                               std::vector<std::string>& warnings, const LoopRules& rules) {
  const std::vector<Record>& in = track.records;
  std::vector<FlatEvent> out;
  out.reserve(in.size());  // at least one for each record, as a rule more
  std::vector<OpenLoop> loops;
  long returnIndex = -1;  // the same-measure event whose measure is being replayed
  std::size_t i = 0;
  bool marked = false;  // an endless loop is marked already (LoopRules::markEndless)

  auto append = [&](std::uint32_t record, std::uint8_t code, std::uint32_t continuations = 0) {
    out.push_back(FlatEvent{record, continuations, code});
  };
  // Ends a replayed measure: back to the event after the reference.
  auto endReplay = [&] {
    i = static_cast<std::size_t>(returnIndex) + 1;
    returnIndex = -1;
  };

  while (i < in.size()) {
    if (budget.steps == 0 || out.size() >= budget.events) {
      budget.cut = true;
      break;
    }
    --budget.steps;
    const Record& r = in[i];
    switch (r.code) {
      case 0x98:
      case 0x99:
      case 0xF6: {
        std::size_t n = 0;
        while (i + 1 + n < in.size() && in[i + 1 + n].code == 0xF7) ++n;
        append(static_cast<std::uint32_t>(i), r.code, static_cast<std::uint32_t>(n));
        i += 1 + n;
        break;
      }
      case 0xF7: ++i; break;  // a continuation without its event
      case 0xFC: {
        if (returnIndex >= 0) {
          // Only one level of replay: a reference inside the replayed
          // measure ends it.
          endReplay();
          append(FlatEvent::kNoRecord, 0xFD);
          break;
        }
        returnIndex = static_cast<long>(i);
        if (i == 0 || (in[i - 1].code != 0xFD && in[i - 1].code != 0xFC)) append(FlatEvent::kNoRecord, 0xFD);
        long target = SameMeasureTarget(song, track, r);
        for (int hops = 0; target >= 0 && in[target].code == 0xFC && hops < kMaxSameMeasureHops; ++hops)
          target = SameMeasureTarget(song, track, in[target]);
        if (target < 0) {
          Warn(warnings, "same measure points outside the track; the measure is left empty");
          endReplay();
          append(FlatEvent::kNoRecord, 0xFD);
        } else {
          // A chain that never reaches a measure stops on a reference, which
          // ends the replay at once: the measure stays empty.
          i = static_cast<std::size_t>(target);
        }
        break;
      }
      case 0xFD:
      case 0xFE:
        append(static_cast<std::uint32_t>(i), r.code);
        if (returnIndex >= 0)
          endReplay();
        else
          ++i;
        break;
      case 0xF9:
        if (static_cast<int>(loops.size()) < rules.maxNesting) {
          loops.push_back(OpenLoop{i, returnIndex, -1, static_cast<long>(out.size()) - 1});
        } else {
          Warn(warnings, "loops nested too deeply; a loop start is ignored");
        }
        ++i;
        break;
      case 0xF8: {
        if (loops.empty()) {
          Warn(warnings, "loop end without a loop start");
          ++i;
          break;
        }
        OpenLoop& loop = loops.back();
        if (loop.counter < 0 && r.st == 0 && rules.markEndless && loops.size() == 1 && !marked) {
          // Played once, marked for the player.
          marked = true;
          out.insert(out.begin() + (loop.outputMark + 1), FlatEvent{FlatEvent::kNoRecord, 0, 0xF9});
          append(FlatEvent::kNoRecord, 0xF8);
          loops.pop_back();
          ++i;
          break;
        }
        if (loop.counter < 0) {
          loop.counter = r.st == 0 ? rules.infiniteCount : r.st;
          // The music the loop would unroll to, in beats.
          double ticks = 0;
          for (std::size_t k = loop.outputMark < 0 ? 0 : static_cast<std::size_t>(loop.outputMark);
               k < out.size(); ++k) {
            if (out[k].code < 0xF5 && out[k].record != FlatEvent::kNoRecord) ticks += in[out[k].record].st;
          }
          if (ticks / song.timeBase * loop.counter >= rules.bombBeats && loop.counter > rules.infiniteCount)
            loop.counter = rules.infiniteCount;
        }
        if (--loop.counter > 0) {
          i = loop.start + 1;
          returnIndex = loop.returnIndex;
        } else {
          loops.pop_back();
          ++i;
        }
        break;
      }
      default:
        append(static_cast<std::uint32_t>(i), r.code);
        ++i;
        break;
    }
  }
  if (!loops.empty()) Warn(warnings, "loops still open at the track's end are left");
  budget.events -= std::min<std::uint64_t>(budget.events, out.size());
  return out;
}

}  // namespace media::rcp
