/*
 * Builds the set-up that is played before a song from the control files the song names.
 * LoadControlSetup finds each file in the folder, reads it, classifies it and hands it to
 * Cm6Messages or GsdMessages, which cut it at fixed offsets and wrap the pieces with DataSet.
 * Those two do not check sizes, so ClassifyControlFile has to accept the bytes first. The messages
 * then go behind a reset for their module, and PaceMessages shares the ticks of the set-up bar out
 * among them by duration.
 */
#include "platform/media/recomposer/RcpControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

#include "platform/win/TextDecoder.h"

namespace media::rcp {
namespace {

// The last block Cm6Messages takes ends exactly here: 0x5832 + 0x11 = 0x5843.
constexpr std::size_t kCm6Size = 0x5843;
// GsdMessages stays below this: its second drum map starts at 0x07D6 + 0x14C = 0x0922 and its 82 *
// 4 bytes end at 0x0A6A.
constexpr std::size_t kGsdSize = 0xA71;
constexpr std::uint8_t kMt32 = 0x16;
constexpr std::uint8_t kGs = 0x42;

bool At(std::span<const std::uint8_t> bytes, std::size_t offset, const char* text) {
  std::size_t n = std::strlen(text);
  return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, text, n) == 0;
}

// A Roland "data set" message to device 10: F0 41 10 model 12, the address,
// the data, the checksum of address and data, F7.
std::vector<std::uint8_t> DataSet(std::uint8_t model, std::uint32_t address,
                                  std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> m = {0xF0,
                                 0x41,
                                 0x10,
                                 model,
                                 0x12,
                                 static_cast<std::uint8_t>(address >> 16),
                                 static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address)};
  // Inside an exclusive message a byte with the top bit set would read as a status byte, so data
  // is cut to 7 bits. The address is not masked; callers must pass address bytes below 0x80.
  for (std::uint8_t b : data) m.push_back(b & 0x7F);
  unsigned sum = 0;
  // Index 5 is the first address byte; the header before it does not count.
  for (std::size_t i = 5; i < m.size(); ++i) sum += m[i];
  // Address and data 40 00 7F 00 add up to 191, 191 % 128 = 63, and 128 - 63 = 0x41. The outer
  // remainder turns 128 into 0 when the sum is a multiple of 128.
  m.push_back(static_cast<std::uint8_t>((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

// An offset as two 7-bit address bytes.
std::uint32_t Seven(std::uint32_t offset) { return ((offset >> 7) & 0x7F) << 8 | (offset & 0x7F); }

// High nibble first. Both halves are below 0x10, so a full 8-bit value passes the 7-bit mask in
// DataSet.
void PushNibbles(std::vector<std::uint8_t>& out, std::uint8_t b) {
  out.push_back(b >> 4);
  out.push_back(b & 0x0F);
}

// The formats have fixed sizes: a file is read up to the largest of them
// and one byte more, and a file longer than that is no control file (it
// comes back empty).
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  constexpr std::size_t kLargest = std::max(kCm6Size, kGsdSize);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(kLargest + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A read that fills the whole buffer leaves the stream good, which means the file is too long. A
  // shorter file fails the read and gcount tells its size; a file that did not open gives 0.
  bytes.resize(in ? 0 : static_cast<std::size_t>(in.gcount()));
  return bytes;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  // The sizes must be compared first, as std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The file in `folder` whose name is `raw` (or its decoded form), letter case
// aside; empty when there is none.
std::filesystem::path FindBeside(const std::string& folder, const std::string& raw) {
  const std::string decoded = DecodeShiftJisName(raw);
  std::error_code ec;
  // A folder that cannot be opened sets ec and ends the loop at once, so it counts as no file
  // found.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if ((SameName(name, raw) || SameName(name, decoded)) && it->is_regular_file(ec)) return it->path();
  }
  return {};
}

}  // namespace

std::string DecodeShiftJisName(const std::string& raw) {
  return win::DecodeTextAs(raw, win::TextEncoding::kShiftJis, "_").text;
}

ControlKind ClassifyControlFile(std::span<const std::uint8_t> bytes) {
  if (!At(bytes, 0, "COME ON MUSIC")) return ControlKind::kNone;
  // The size test is what lets Cm6Messages slice without checks; extra bytes at the end are
  // allowed.
  if (bytes.size() >= kCm6Size && At(bytes, 0x10, "R ") &&
      (At(bytes, 0x12, "MT-32") || At(bytes, 0x12, "CM-64")))
    return ControlKind::kCm6;
  if (bytes.size() >= kGsdSize && At(bytes, 0x0E, "GS CONTROL 1.0")) return ControlKind::kGsd;
  return ControlKind::kNone;
}

std::vector<std::vector<std::uint8_t>> Cm6Messages(std::span<const std::uint8_t> f) {
  std::vector<std::vector<std::uint8_t>> out;
  auto send = [&](std::size_t from, std::size_t length, std::uint32_t address) {
    out.push_back(DataSet(kMt32, address, f.subspan(from, length)));
  };
  send(0x0080, 0x17, 0x100000);  // system area
  // Timbres lie 0x100 apart, which is two address pages of 128 bytes, so the middle address byte
  // goes up by 2, from 0x00 to 0x7E. Only the first 0xF6 bytes of each are sent.
  for (std::uint32_t i = 0; i < 64; ++i)
    send(0x0E34 + 0x100 * i, 0xF6, 0x080000 | (2 * i) << 8);  // timbre memory
  send(0x0130, 0x100, 0x030110);                              // rhythm keys 24-87
  send(0x0230, 0x54, 0x030310);                               // rhythm keys 88-108
  send(0x00A0, 0x90, 0x030000);                               // patch temporary area
  // These timbres are packed without gaps, so the offset must be split into 7-bit bytes: for i =
  // 1, 0xF6 becomes 0x0176 and the address 0x040176.
  for (std::uint32_t i = 0; i < 8; ++i)
    send(0x0284 + 0xF6 * i, 0xF6, 0x040000 | Seven(0xF6 * i));                             // timbre temporary
  for (std::uint32_t i = 0; i < 8; ++i) send(0x0A34 + 0x80 * i, 0x80, 0x050000 | i << 8);  // patch memory
  send(0x4E34, 0x7E, 0x500000);  // PCM patch temporary area
  for (std::uint32_t i = 0; i < 16; ++i)
    send(0x4EB2 + 0x98 * i, 0x98, 0x510000 | Seven(0x98 * i));  // PCM patches
  send(0x5832, 0x11, 0x520000);                                 // PCM system area
  return out;
}

std::vector<std::vector<std::uint8_t>> GsdMessages(std::span<const std::uint8_t> f) {
  std::vector<std::vector<std::uint8_t>> out;
  auto send = [&](std::uint32_t address, std::span<const std::uint8_t> data) {
    out.push_back(DataSet(kGs, address, data));
  };
  send(0x400000, f.subspan(0x20, 4));                                                // master tune
  for (std::uint32_t i = 0; i < 3; ++i) send(0x400004 + i, f.subspan(0x24 + i, 1));  // volume, key shift, pan
  for (std::uint32_t i = 0; i < 7; ++i) send(0x400130 + i, f.subspan(0x27 + i, 1));  // reverb
  for (std::uint32_t i = 0; i < 8; ++i) send(0x400138 + i, f.subspan(0x2E + i, 1));  // chorus

  auto part = [&](std::size_t i) { return f.subspan(0x36 + 0x7A * i, 0x7A); };
  // Voice reserve, in the module's part order: channel 10 first.
  std::vector<std::uint8_t> reserve = {part(9)[0x79]};
  // This order matches the block numbers used for the parts below.
  for (std::size_t i = 0; i < 16; ++i)
    if (i != 9) reserve.push_back(part(i)[0x79]);
  send(0x400110, reserve);

  // Each part becomes exactly 224 nibbles, the 0xE0 by which blocks are spaced. The order of the
  // pushes is the layout of the block, so one more or one less shifts everything after it and
  // breaks the 128 + 96 split.
  for (std::size_t i = 0; i < 16; ++i) {
    auto r = part(i);
    std::vector<std::uint8_t> n;
    PushNibbles(n, r[0x00]);
    PushNibbles(n, r[0x01]);
    for (int group = 0; group < 4; ++group) {
      std::uint8_t v = 0;
      // Packs four switches into a nibble, the first in the top bit: 1, 0, 1, 1 gives 11.
      for (int k = 0; k < 4; ++k) v = static_cast<std::uint8_t>(v << 1 | (r[0x03 + 4 * group + k] & 1));
      n.push_back(v);
    }
    PushNibbles(n, r[0x02]);
    // With r[0x13] = 1 and r[0x15] = 2 this gives 8 + 4 + 1 = 13; bit 0 only tells that r[0x15] is
    // not zero.
    n.push_back(static_cast<std::uint8_t>((r[0x13] & 1) * 8 + (r[0x15] & 3) * 2 + (r[0x15] > 0 ? 1 : 0)));
    n.push_back(r[0x14] & 3);
    PushNibbles(n, r[0x16]);
    n.push_back(r[0x17] & 15);
    n.push_back(r[0x18] & 15);
    // 0x1C to 0x1A run backwards here, so this cannot become a plain loop.
    for (std::size_t at : {0x19, 0x1C, 0x1B, 0x1A, 0x1D, 0x1E}) PushNibbles(n, r[at]);
    for (std::size_t at = 0x21; at <= 0x2A; ++at) PushNibbles(n, r[at]);
    // Holds the place of two bytes that are not taken from the file.
    n.insert(n.end(), 4, 0);
    for (std::size_t at = 0x2B; at <= 0x36; ++at) PushNibbles(n, r[at]);
    PushNibbles(n, r[0x1F]);
    PushNibbles(n, r[0x20]);
    for (std::size_t k = 0; k < 6; ++k) {
      auto c = r.subspan(0x37 + 11 * k, 11);
      for (std::size_t b = 0; b < 3; ++b) PushNibbles(n, c[b]);
      // The file keeps 11 bytes per group and the block 12; this fourth byte is filled in with a
      // constant.
      PushNibbles(n, (k == 2 || k == 3) ? 0x40 : 0x00);
      for (std::size_t b = 3; b < 11; ++b) PushNibbles(n, c[b]);
    }
    // The module's block of the part: channel 10 is block 0.
    const std::uint32_t block = i == 9  ? 0
                                : i < 9 ? static_cast<std::uint32_t>(i + 1)
                                        : static_cast<std::uint32_t>(i);
    // For i = 0 the block is 1 and base 0x170, so mid is 2 and low 0x70: the halves go to 0x480270
    // and 0x480370. The first 128 nibbles span one step of mid.
    const std::uint32_t base = 0x90 + 0xE0 * block;
    const std::uint32_t mid = (base >> 7) & 0x7F;
    const std::uint32_t low = base & 0x7F;
    send(0x480000 | mid << 8 | low, std::span(n).subspan(0, 128));
    send(0x480000 | (mid + 1) << 8 | low, std::span(n).subspan(128, 96));
  }

  // Drum maps: per map and parameter a table of 128 keys (27-108 given),
  // sent in two halves of 64 keys as nibbles.
  static constexpr std::uint8_t kDrumBase[4] = {0x02, 0x06, 0x08, 0x0A};  // level, pan, reverb, chorus
  for (std::uint32_t m = 0; m < 2; ++m) {
    auto map = f.subspan(0x07D6 + 0x14C * m, 82 * 4);
    for (std::uint32_t p = 0; p < 4; ++p) {
      std::uint8_t table[128] = {};
      // Keys outside the given range stay 0 and are sent as such.
      for (int key = 27; key <= 108; ++key) table[key] = map[(key - 27) * 4 + p];
      for (std::uint32_t half = 0; half < 2; ++half) {
        std::vector<std::uint8_t> n;
        for (int key = 0; key < 64; ++key) PushNibbles(n, table[64 * half + key]);
        // 64 keys make 128 nibbles, one address page. Map 1, parameter 2, second half: 0x10 + 0x08
        // + 1 gives 0x491900.
        send(0x490000 | (0x10 * m + kDrumBase[p] + half) << 8, n);
      }
    }
  }
  return out;
}

// Starts from rounded-down proportional shares, then corrects the sum. Durations 1000 and 3000
// over 10 ticks start as 2 and 7, and the first, longer per beat, takes the spare tick: 3 and 7.
// The durations must add up to more than 0, and barTicks must be at least their number or the
// result overruns the bar.
std::vector<std::int64_t> PaceMessages(const std::vector<double>& durations, std::int64_t barTicks,
                                       int timeBase, double& slowestMicrosPerBeat) {
  const std::size_t n = durations.size();
  std::vector<std::int64_t> ticks(n, 1);
  slowestMicrosPerBeat = 0;
  if (n == 0) return ticks;
  const double total = std::accumulate(durations.begin(), durations.end(), 0.0);
  for (std::size_t i = 0; i < n; ++i)
    ticks[i] =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(durations[i] / total * barTicks)));
  // The tempo at which message i just gets its time: 30000 µs on 2 ticks at time base 48 needs
  // 720000 µs per beat.
  auto value = [&](std::size_t i) { return durations[i] * timeBase / static_cast<double>(ticks[i]); };
  auto sum = [&] { return std::accumulate(ticks.begin(), ticks.end(), std::int64_t{0}); };
  // Too many ticks: the messages that are shortest per beat give one back.
  while (sum() > barTicks) {
    double smallest = 0;
    bool any = false;
    for (std::size_t i = 0; i < n; ++i)
      if (ticks[i] > 1 && (!any || value(i) < smallest)) smallest = value(i), any = true;
    if (!any) break;
    for (std::size_t i = 0; i < n && sum() > barTicks; ++i)
      if (ticks[i] > 1 && value(i) == smallest) --ticks[i];
  }
  // Too few: the messages that are longest per beat take one more, while all
  // of them can.
  for (;;) {
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, value(i));
    std::int64_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (value(i) == largest) ++count;
    // Equal messages are raised together or not at all, so ticks can stay unused: three equal
    // durations over 10 ticks end at 3 each.
    if (sum() + count > barTicks) break;
    for (std::size_t i = 0; i < n; ++i)
      if (value(i) == largest) ++ticks[i];
  }
  for (std::size_t i = 0; i < n; ++i) slowestMicrosPerBeat = std::max(slowestMicrosPerBeat, value(i));
  return ticks;
}

ControlSetup LoadControlSetup(const Song& song, const std::string& folder, int numerator, int denominator,
                              std::vector<std::string>& warnings) {
  ControlSetup setup;
  std::vector<std::vector<std::uint8_t>> gs, mt;
  // Both GSD files share one list and one reset; where they set the same address, the second
  // file's value is sent last.
  for (const std::string* name : {&song.gsd, &song.gsd2, &song.cm6}) {
    if (name->empty()) continue;
    std::filesystem::path path = FindBeside(folder, *name);
    if (path.empty()) {
      Warn(warnings, "control file not found: " + DecodeShiftJisName(*name));
      continue;
    }
    std::vector<std::uint8_t> bytes = ReadFile(path);
    switch (ClassifyControlFile(bytes)) {
      case ControlKind::kGsd: {
        auto m = GsdMessages(bytes);
        gs.insert(gs.end(), m.begin(), m.end());
        break;
      }
      case ControlKind::kCm6: {
        auto m = Cm6Messages(bytes);
        mt.insert(mt.end(), m.begin(), m.end());
        break;
      }
      case ControlKind::kNone: Warn(warnings, "not a control file: " + path.filename().string()); break;
    }
  }
  // The length stays 0 here, so the song starts without a set-up bar.
  if (gs.empty() && mt.empty()) return setup;

  // Resets first; each message then gets its time on the wire (31250 baud,
  // 320 µs a byte) and the time the module needs to take it.
  std::vector<double> durations;
  if (!gs.empty()) {
    setup.messages.push_back({0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
    durations.push_back(11 * 320.0 + 50000);
    for (auto& m : gs) {
      // The size has to be read before the move below. Durations and messages are filled in step,
      // as PaceMessages returns ticks by the same index.
      durations.push_back(static_cast<double>(m.size()) * 320 + 20000);
      setup.messages.push_back(std::move(m));
    }
  }
  if (!mt.empty()) {
    setup.messages.push_back({0xF0, 0x41, 0x10, 0x16, 0x12, 0x7F, 0x00, 0x00, 0x00, 0x01, 0xF7});
    durations.push_back(11 * 320.0 + 420000);
    for (auto& m : mt) {
      // Byte 5 is the first address byte. A timbre of 0xF6 data bytes makes a 256-byte message:
      // 81920 µs on the wire plus 40000.
      const std::uint8_t high = m[5];
      durations.push_back(static_cast<double>(m.size()) * 320 +
                          (high >= 0x01 && high <= 0x20 ? 40000 : 20000));
      setup.messages.push_back(std::move(m));
    }
  }

  // The set-up bar: whole bars of the initial signature, at least four
  // quarter notes (three in 3/4 and 6/8) and a tick for every message.
  const std::int64_t bar =
      std::max<std::int64_t>(1, std::int64_t{song.timeBase} * numerator * 4 / std::max(1, denominator));
  const bool triple = (numerator == 3 && denominator == 4) || (numerator == 6 && denominator == 8);
  // Counting the messages makes sure PaceMessages can give each a tick within the bar.
  const std::int64_t least = std::max<std::int64_t>((triple ? 3 : 4) * std::int64_t{song.timeBase},
                                                    static_cast<std::int64_t>(setup.messages.size()));
  // Rounds up to whole bars: in 5/4 at time base 48 a bar is 240 ticks, so the least of 192
  // becomes 240.
  setup.length = (least + bar - 1) / bar * bar;

  double slowest = 0;
  std::vector<std::int64_t> ticks = PaceMessages(durations, setup.length, song.timeBase, slowest);
  std::int64_t at = 0;
  for (std::int64_t t : ticks) {
    setup.ticks.push_back(at);
    at += t;
  }
  const double songMicros = 60000000.0 / song.tempo;
  // The bar is only ever slowed down. Otherwise micros stays 0 and Convert keeps the song's tempo.
  if (slowest > songMicros) {
    // 16777215 is the most that a tempo event's three bytes hold.
    setup.micros = static_cast<std::uint32_t>(std::min(slowest, 16777215.0));
    setup.restoreTick = at;
  }
  return setup;
}

}  // namespace media::rcp
