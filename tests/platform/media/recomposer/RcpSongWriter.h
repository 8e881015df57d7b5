// A small writer of Recomposer songs for the tests: a table of events in, the
// bytes of an RCP (4-byte records) or G36 (6-byte records) song out.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace media::testing {

// Turns a SongRecipe into the bytes of a song in either form. The small builder functions make the
// Ev values of a track, WriteSong lays out the fixed-size header, and for each track it appends a
// track header and the records from EncodeEvents. Values are cut to their field's width and
// otherwise written as given, so a test can also describe a damaged song. Nothing is added to a
// track's events: the caller ends them with End().
enum class SongForm { kRcp, kG36 };

// One event of a track. Plain events are a code (a key below 80) and their
// ST, GT and VE fields. Events with `text` (F6 comments, 98 track exclusives,
// 99 external commands) are followed by F7 records carrying it. A same-measure
// event (FC) points at the event of the same track whose index is `target`.
struct Ev {
  // Not explicit, because the builders below return plain brace lists that convert to an Ev.
  Ev(std::uint8_t c = 0, unsigned s = 0, unsigned g = 0, unsigned v = 0) : code(c), st(s), gt(g), ve(v) {}
  std::uint8_t code = 0;
  // RCP keeps the low byte of each; G36 keeps 16 bits of st and gt and the low byte of ve.
  unsigned st = 0, gt = 0, ve = 0;
  std::vector<std::uint8_t> text;
  // Must be set for an FC event: EncodeEvents looks it up with at(), which throws on -1.
  int target = -1;
  int measure = 0;
};

inline Ev Note(std::uint8_t key, unsigned st, unsigned gt, unsigned ve = 100) { return {key, st, gt, ve}; }
inline Ev Cmd(std::uint8_t code, unsigned st = 0, unsigned gt = 0, unsigned ve = 0) {
  return {code, st, gt, ve};
}
inline Ev LoopStart() { return {0xF9}; }
// The count travels in the ST field.
inline Ev LoopEnd(unsigned count) { return {0xF8, count}; }
inline Ev MeasureEnd() { return {0xFD}; }
inline Ev End() { return {0xFE}; }
inline Ev SameMeasure(int target, int measure = 0) {
  Ev e{0xFC};
  e.target = target;
  e.measure = measure;
  return e;
}
// For F6 with text, st, gt and ve are not written, since the text takes their place in the first
// record.
inline Ev WithText(std::uint8_t code, std::vector<std::uint8_t> text, unsigned st = 0, unsigned gt = 0,
                   unsigned ve = 0) {
  Ev e{code, st, gt, ve};
  e.text = std::move(text);
  return e;
}
// An empty string gives a single plain F6 record with zero fields.
inline Ev Comment(const std::string& s) {
  return WithText(0xF6, std::vector<std::uint8_t>(s.begin(), s.end()));
}

struct SongTrack {
  SongTrack(std::uint8_t ch = 0, std::uint8_t key = 0, std::uint8_t shift = 0, std::uint8_t m = 0,
            std::string n = {}, std::vector<Ev> ev = {})
      : channel(ch), keyShift(key), stShift(shift), mode(m), name(std::move(n)), events(std::move(ev)) {}
  std::uint8_t channel = 0;
  std::uint8_t keyShift = 0;
  std::uint8_t stShift = 0;
  std::uint8_t mode = 0;
  std::string name;
  std::vector<Ev> events;
  // When set, the track header's size field holds this instead.
  long sizeField = -1;
};

// Name and pattern share 48 bytes: 24 and 24 in RCP, 23 and 25 in G36. Longer ones are cut, and a
// short pattern is filled up with F7.
struct UserExclusive {
  std::string name;
  std::vector<std::uint8_t> pattern;
};

struct SongRecipe {
  SongForm form = SongForm::kRcp;
  int timeBase = 48;
  int tempo = 120;
  int numerator = 4, denominator = 4;
  std::uint8_t key = 0;
  int playBias = 0;
  std::string title = "Test song";
  std::vector<std::string> memo;
  // gsd2 is written for G36 only; the RCP header here has one GSD slot.
  std::string cm6, gsd, gsd2;
  UserExclusive user[8];
  std::vector<SongTrack> tracks;
  int trackCount = -1;  // the header's count; -1: the number of tracks (RCP: 0 allowed)
};

// The records of one track, encoded for the form.
inline std::vector<std::uint8_t> EncodeEvents(const SongRecipe& s, const SongTrack& t) {
  const bool rcp = s.form == SongForm::kRcp;
  const int rec = rcp ? 4 : 6;
  // Record index of each event, for the same-measure targets.
  std::vector<int> index;
  // Events with text take several records, so an event's index is not its record's index. This
  // first pass finds the record indexes before any FC is encoded, and must count just as the
  // second pass writes.
  int n = 0;
  const int per = rcp ? 2 : 5;
  for (const Ev& e : t.events) {
    index.push_back(n);
    int extra = 0;
    if (!e.text.empty()) {
      // F6 holds the first `per` bytes in its own record, other codes none. Five bytes in RCP: F6
      // has 3 left, so 2 more records; 99 has all 5 left, so 3 more.
      int rest = static_cast<int>(e.text.size()) - (e.code == 0xF6 ? per : 0);
      extra = rest > 0 ? (rest + per - 1) / per : 0;
    }
    n += 1 + extra;
  }
  std::vector<std::uint8_t> out;
  auto record = [&](std::uint8_t code, unsigned st, unsigned gt, unsigned ve) {
    // Note(60, 48, 24) becomes 3C 30 18 64 in RCP and 3C 64 30 00 18 00 in G36, where VE comes
    // before ST.
    if (rcp)
      out.insert(out.end(), {code, static_cast<std::uint8_t>(st), static_cast<std::uint8_t>(gt),
                             static_cast<std::uint8_t>(ve)});
    else
      out.insert(out.end(), {code, static_cast<std::uint8_t>(ve), static_cast<std::uint8_t>(st),
                             static_cast<std::uint8_t>(st >> 8), static_cast<std::uint8_t>(gt),
                             static_cast<std::uint8_t>(gt >> 8)});
  };
  // Data records: F7 then the bytes (RCP: F7 00 b b), padded with F7.
  auto data = [&](std::uint8_t code, std::size_t from, std::size_t count,
                  const std::vector<std::uint8_t>& bytes) {
    // The text "hi!" as an F6 comment gives F6 00 h i, F7 00 ! F7 in RCP and F6 h i ! F7 F7 in
    // G36.
    std::vector<std::uint8_t> r(static_cast<std::size_t>(rec), 0xF7);
    r[0] = code;
    if (rcp) r[1] = 0;
    const std::size_t first = rcp ? 2 : 1;
    for (std::size_t k = 0; k < count; ++k) r[first + k] = from + k < bytes.size() ? bytes[from + k] : 0xF7;
    out.insert(out.end(), r.begin(), r.end());
  };
  for (const Ev& e : t.events) {
    if (e.code == 0xFC) {
      const int target = index.at(static_cast<std::size_t>(e.target));
      if (rcp) {
        // A byte offset from the start of the track, whose header is 44 bytes. It is a multiple of
        // 4, so its two low bits are free for bits 8 and 9 of the measure: target record 3 and
        // measure 0x102 give FC 02 39 00.
        const int offset = 44 + 4 * target;
        out.insert(out.end(), {0xFC, static_cast<std::uint8_t>(e.measure),
                               static_cast<std::uint8_t>((offset & 0xFC) | ((e.measure >> 8) & 3)),
                               static_cast<std::uint8_t>(offset >> 8)});
      } else {
        // G36 stores a record number plus 48 instead of a byte offset: target record 3 and measure
        // 0x102 give FC 00 02 01 33 00.
        out.insert(out.end(),
                   {0xFC, 0, static_cast<std::uint8_t>(e.measure), static_cast<std::uint8_t>(e.measure >> 8),
                    static_cast<std::uint8_t>(target + 48), static_cast<std::uint8_t>((target + 48) >> 8)});
      }
    } else if (e.code == 0xF6 && !e.text.empty()) {
      data(0xF6, 0, static_cast<std::size_t>(per), e.text);
      for (std::size_t from = static_cast<std::size_t>(per); from < e.text.size();
           from += static_cast<std::size_t>(per))
        data(0xF7, from, static_cast<std::size_t>(per), e.text);
    } else {
      record(e.code, e.st, e.gt, e.ve);
      for (std::size_t from = 0; from < e.text.size(); from += static_cast<std::size_t>(per))
        data(0xF7, from, static_cast<std::size_t>(per), e.text);
    }
  }
  return out;
}

// Fills exactly `size` bytes, cutting or padding the text and adding no terminator; b must already
// reach that far.
inline void PutText(std::vector<std::uint8_t>& b, std::size_t at, std::size_t size, const std::string& s,
                    char pad) {
  for (std::size_t i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(i < s.size() ? s[i] : pad);
}

inline std::vector<std::uint8_t> WriteSong(const SongRecipe& s) {
  const bool rcp = s.form == SongForm::kRcp;
  // Both sizes end right after the eight 48-byte user exclusives, for RCP 0x406 + 0x180 = 0x586.
  // Header bytes not set below stay zero.
  std::vector<std::uint8_t> b(rcp ? 0x586 : 0xC98, 0);
  auto le16 = [&](std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  // Changes the header's count only; all tracks of the recipe are still written.
  const int count = s.trackCount >= 0 ? s.trackCount : static_cast<int>(s.tracks.size());
  if (rcp) {
    std::memcpy(b.data(), "RCM-PC98V2.0(C)COME ON MUSIC\r\n\0\0", 32);
    PutText(b, 0x20, 64, s.title, ' ');
    for (int row = 0; row < 12; ++row)
      PutText(b, 0x60 + 28 * static_cast<std::size_t>(row), 28,
              row < static_cast<int>(s.memo.size()) ? s.memo[static_cast<std::size_t>(row)] : "", ' ');
    b[0x1C0] = static_cast<std::uint8_t>(s.timeBase);
    // The time base's high byte lies apart from its low byte: 480 is E0 at 0x1C0 and 01 here.
    b[0x1E7] = static_cast<std::uint8_t>(s.timeBase >> 8);
    b[0x1C1] = static_cast<std::uint8_t>(s.tempo);
    b[0x1C2] = static_cast<std::uint8_t>(s.numerator);
    b[0x1C3] = static_cast<std::uint8_t>(s.denominator);
    b[0x1C4] = s.key;
    // A negative bias is stored as two's complement, -1 as FF.
    b[0x1C5] = static_cast<std::uint8_t>(s.playBias);
    PutText(b, 0x1C6, 16, s.cm6, '\0');
    PutText(b, 0x1D6, 16, s.gsd, '\0');
    b[0x1E6] = static_cast<std::uint8_t>(count);
    for (int i = 0; i < 8; ++i) {
      const std::size_t at = 0x406 + 48 * static_cast<std::size_t>(i);
      PutText(b, at, 24, s.user[i].name, ' ');
      for (std::size_t k = 0; k < 24; ++k)
        b[at + 24 + k] = k < s.user[i].pattern.size() ? s.user[i].pattern[k] : 0xF7;
    }
  } else {
    // The text has 31 characters; the 32nd byte copied is the literal's own terminator.
    std::memcpy(b.data(), "COME ON MUSIC RECOMPOSER RCP3.0", 32);
    PutText(b, 0x20, 128, s.title, ' ');
    for (int row = 0; row < 12; ++row)
      PutText(b, 0xA0 + 30 * static_cast<std::size_t>(row), 30,
              row < static_cast<int>(s.memo.size()) ? s.memo[static_cast<std::size_t>(row)] : "", ' ');
    le16(0x208, static_cast<unsigned>(count));
    le16(0x20A, static_cast<unsigned>(s.timeBase));
    le16(0x20C, static_cast<unsigned>(s.tempo));
    b[0x20E] = static_cast<std::uint8_t>(s.numerator);
    b[0x20F] = static_cast<std::uint8_t>(s.denominator);
    b[0x210] = s.key;
    b[0x211] = static_cast<std::uint8_t>(s.playBias);
    PutText(b, 0x298, 16, s.gsd, '\0');
    PutText(b, 0x2A8, 16, s.gsd2, '\0');
    PutText(b, 0x2B8, 16, s.cm6, '\0');
    for (int i = 0; i < 8; ++i) {
      const std::size_t at = 0xB18 + 48 * static_cast<std::size_t>(i);
      PutText(b, at, 23, s.user[i].name, ' ');
      for (std::size_t k = 0; k < 25; ++k)
        b[at + 23 + k] = k < s.user[i].pattern.size() ? s.user[i].pattern[k] : 0xF7;
    }
  }
  for (const SongTrack& t : s.tracks) {
    std::vector<std::uint8_t> events = EncodeEvents(s, t);
    const std::size_t header = rcp ? 44 : 46;
    std::vector<std::uint8_t> h(header, 0);
    const std::size_t size = header + events.size();
    // The size counts the track header too: a note and an end in RCP give 44 + 8 = 52. A sizeField
    // of 0 is written as 0; only negative values mean the real size.
    const unsigned long field = t.sizeField >= 0 ? static_cast<unsigned long>(t.sizeField) : size;
    h[0] = static_cast<std::uint8_t>(field);
    h[1] = static_cast<std::uint8_t>(field >> 8);
    if (!rcp) {
      h[2] = static_cast<std::uint8_t>(field >> 16);
      h[3] = static_cast<std::uint8_t>(field >> 24);
    }
    // The size field takes 2 bytes in RCP and 4 in G36; the 42 bytes after it are laid out alike.
    const std::size_t f = rcp ? 2 : 4;
    h[f] = 1;
    // Repeats the top bit of keyShift alone: 0x85 gives 0x80 here and stays 0x85 in its own byte.
    h[f + 1] = (t.keyShift & 0x80) ? 0x80 : 0;
    h[f + 2] = t.channel;
    h[f + 3] = t.keyShift;
    h[f + 4] = t.stShift;
    h[f + 5] = t.mode;
    for (std::size_t i = 0; i < 36; ++i)
      h[f + 6 + i] = static_cast<std::uint8_t>(i < t.name.size() ? t.name[i] : ' ');
    b.insert(b.end(), h.begin(), h.end());
    b.insert(b.end(), events.begin(), events.end());
  }
  return b;
}

}  // namespace media::testing
