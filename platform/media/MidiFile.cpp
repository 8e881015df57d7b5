#include "platform/media/MidiFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/media/MediaError.h"

namespace media {
namespace {

[[noreturn]] void Damaged(const std::string& why) {
  throw MediaError(ErrorKind::kDamaged, "MIDI file: " + why);
}

// Raised inside one track where its bytes stop making sense or run out; the
// track's events read before that point are kept.
struct TrackCut {
  std::string why;
};

// A bounded cursor over one track's bytes.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  std::size_t Left() const { return size_ - pos_; }
  // The byte `ahead` bytes on; Left() must exceed `ahead`.
  std::uint8_t Peek(std::size_t ahead) const { return data_[pos_ + ahead]; }
  std::uint8_t Byte(const char* what) {
    if (pos_ >= size_) throw TrackCut{std::string("track ends inside ") + what};
    return data_[pos_++];
  }
  // A data byte of a channel message: bit 7 must be clear.
  std::uint8_t DataByte() {
    std::uint8_t b = Byte("a channel message");
    if (b & 0x80) throw TrackCut{"status byte where a data byte belongs"};
    return b;
  }
  // A variable-length quantity: at most four bytes, seven bits each.
  std::uint32_t Vlq(const char* what) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = Byte(what);
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return value;
    }
    throw TrackCut{std::string("variable-length number longer than four bytes in ") + what};
  }
  const std::uint8_t* Take(std::size_t n, const char* what) {
    if (n > Left()) throw TrackCut{std::string("track ends inside ") + what};
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool Tag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t Le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// How far into a file its MThd header may start, behind the header of some
// other program (a 128-byte MacBinary header, for instance).
constexpr std::size_t kHeaderSearch = 4096;

// The bytes from the MThd header to the end of the standard MIDI file. A RIFF
// "RMID" file holds it in its "data" chunk:
//   "RIFF" size(LE32) "RMID" { tag(4) size(LE32) body, padded to even }...
// Other files are searched for "MThd" in their first 4 KiB.
std::span<const std::uint8_t> FindSmf(std::span<const std::uint8_t> file) {
  const std::uint8_t* d = file.data();
  if (file.size() >= 12 && Tag(d, "RIFF") && Tag(d + 8, "RMID")) {
    for (std::size_t pos = 12; pos + 8 <= file.size();) {
      std::size_t length = Le32(d + pos + 4);
      std::size_t body = pos + 8;
      if (Tag(d + pos, "data")) {
        std::span<const std::uint8_t> smf = file.subspan(body, std::min(length, file.size() - body));
        if (smf.size() >= 4 && Tag(smf.data(), "MThd")) return smf;
        break;
      }
      if (length > file.size() - body) break;
      pos = body + length + (length & 1);
    }
  }
  for (std::size_t at = 0; at < kHeaderSearch && at + 4 <= file.size(); ++at)
    if (Tag(d + at, "MThd")) return file.subspan(at);
  Damaged("no MThd header");
}

struct TempoChange {
  std::uint64_t tick;
  std::uint32_t microsPerQuarter;
};

// The file's time division: ticks per quarter note, or for SMPTE time a fixed
// tick length of `smpteNum / smpteDen` microseconds.
struct Division {
  std::uint32_t ticksPerQuarter = 0;
  std::uint64_t smpteNum = 0;
  std::uint64_t smpteDen = 0;
};

Division ReadDivision(std::uint16_t word) {
  Division d;
  if (word & 0x8000) {
    int fps = -static_cast<std::int8_t>(word >> 8);
    int perFrame = word & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
      Damaged("invalid SMPTE time division");
    // 29 stands for 29.97 frames per second (drop frame).
    d.smpteNum = fps == 29 ? 100000000 : 1000000;
    d.smpteDen = static_cast<std::uint64_t>(fps == 29 ? 2997 : fps) * perFrame;
  } else if (word == 0) {
    Damaged("time division of zero ticks per quarter note");
  } else {
    d.ticksPerQuarter = word;
  }
  return d;
}

// Turns ticks into microseconds through a tempo map (120 beats per minute
// until its first change), for ticks that never decrease. Changes may be
// added to the map while it is in use, at ticks not before the last asked.
class Clock {
 public:
  Clock(const Division& division, const std::vector<TempoChange>& tempos, std::int64_t start)
      : division_(division), tempos_(tempos), segmentMicros_(start), start_(start) {}

  std::int64_t At(std::uint64_t tick) {
    while (next_ < tempos_.size() && tempos_[next_].tick <= tick) {
      segmentMicros_ = Time(tempos_[next_].tick);
      segmentTick_ = tempos_[next_].tick;
      tempo_ = tempos_[next_].microsPerQuarter;
      ++next_;
    }
    return Time(tick);
  }

 private:
  std::int64_t Time(std::uint64_t tick) const {
    unsigned __int128 t;
    if (division_.smpteDen != 0) {
      t = static_cast<unsigned __int128>(tick) * division_.smpteNum / division_.smpteDen + start_;
    } else {
      const std::uint64_t ticks = tick - segmentTick_;
      // Within 2^40 ticks the product fits 64 bits (tempo < 2^24).
      if (ticks < (std::uint64_t{1} << 40))
        t = ticks * tempo_ / division_.ticksPerQuarter + static_cast<std::uint64_t>(segmentMicros_);
      else
        t = static_cast<unsigned __int128>(ticks) * tempo_ / division_.ticksPerQuarter + segmentMicros_;
    }
    if (t > static_cast<unsigned __int128>(kMaxSongMicros)) Damaged("piece longer than 24 hours");
    return static_cast<std::int64_t>(t);
  }

  const Division& division_;
  const std::vector<TempoChange>& tempos_;
  std::size_t next_ = 0;
  std::uint64_t segmentTick_ = 0;
  std::int64_t segmentMicros_;
  std::int64_t start_;
  std::uint32_t tempo_ = 500000;
};

// Makes each key's notes alternate between on and off, so that no output (the
// synth or a device on a MIDI port) is left with a hanging or doubled note:
// a note-on of velocity 0 becomes a note-off; a note-off for a key that is
// not sounding is dropped; a note-on for a key already sounding first ends
// the sounding note (a note-off at the same time), and the next note-off of
// that key ends the new one. Takes the events in time order.
class NotePairing {
 public:
  // Into `song`'s events, each shown to `watch` when there is one.
  NotePairing(MidiSong& song, const EventWatcher& watch) : song_(song), watch_(watch) {}
  void Put(const MidiEvent& e) {
    std::uint8_t type = e.status & 0xF0;
    if (type != 0x80 && type != 0x90) {
      Out(e);
      return;
    }
    // Notes are made anew from their fields rather than copied and changed:
    // a copy read back in whole words right after its parts were written
    // costs more than the rest of the note's way into the song.
    const std::uint8_t channel = e.status & 0x0F;
    const bool off = type == 0x80 || e.data2 == 0;
    bool& on = sounding_[ChannelOf(e) * 128 + e.data1];
    if (off) {
      if (!on) return;
      on = false;
      if (type == 0x80) {
        Out(e);
      } else {
        Out(MidiEvent{.micros = e.micros,
                      .status = static_cast<std::uint8_t>(0x80 | channel),
                      .data1 = e.data1,
                      .data2 = 0x40,
                      .port = e.port});
      }
      return;
    }
    if (on)
      Out(MidiEvent{.micros = e.micros,
                    .status = static_cast<std::uint8_t>(0x80 | channel),
                    .data1 = e.data1,
                    .data2 = 0x40,
                    .port = e.port});
    on = true;
    Out(e);
  }

 private:
  void Out(const MidiEvent& e) {
    song_.events.push_back(e);
    if (watch_) watch_(song_, e);
  }

  MidiSong& song_;
  const EventWatcher& watch_;
  std::array<bool, 32 * 128> sounding_{};  // by port, channel and key
};

// Where one reading of a track goes. The tempo changes of a format 0 or 1
// file may sit in any track, so such a file is read twice: first to gather
// the tempo map and count the SysEx bytes the song will hold, then to put
// each track's timed events into a list of its own, which are merged.
struct TrackSink {
  std::vector<TempoChange>* tempos = nullptr;  // gathers tempo changes when set
  MidiSong* song = nullptr;                    // receives the texts, ports and SysEx bodies when set,
  EventList* events = nullptr;                 // and the track's events,
  NotePairing* pairing = nullptr;              // or those of the only track, paired into the song,
  Clock* clock = nullptr;                      // timed by this clock
  std::size_t eventCount = 0;                  // counted when reading to count
  std::size_t sysexBytes = 0;                  // counted in either case
  int track = 0;                               // the MTrk chunk being read
  std::size_t* textBytes = nullptr;            // the bytes of the song's texts so far
};

// What one track gave.
struct TrackResult {
  std::uint64_t endTick = 0;  // its End of Track, or its last whole event
  std::size_t wholeEvents = 0;
  std::string cut;  // why it stopped early; empty when it did not
};

// Number of data bytes that follow a channel status byte.
int DataBytes(std::uint8_t status) {
  std::uint8_t type = status & 0xF0;
  return (type == 0xC0 || type == 0xD0) ? 1 : 2;
}

// Data bytes carried by a system message that has no place in a file (F1 to
// F6, F8 to FE); it is skipped with them.
int StrayDataBytes(std::uint8_t status) {
  return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
}

// Keeps a text meta event in the song, within the song's text budget.
void KeepText(MidiSong& song, std::size_t& used, SongText text, const std::uint8_t* body,
              std::size_t length) {
  if (song.texts.size() >= kMaxSongTexts) return;
  length = std::min(length, kMaxTextBytes);
  if (used + length > kMaxSongTextBytes) return;
  used += length;
  text.bytes.assign(reinterpret_cast<const char*>(body), length);
  song.texts.push_back(std::move(text));
}

// What one track's events do to the song, whether they come from a file's
// bytes (ReadTrack) or as events (SongFromTracks): the port they go to, the
// notes they hold down, a SysEx message still open, the texts kept.
class TrackBuilder {
 public:
  explicit TrackBuilder(TrackSink& sink) : sink_(sink) {}

  void Channel(std::uint64_t at, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    if (sink_.events == nullptr && sink_.pairing == nullptr) {
      ++sink_.eventCount;
    } else {
      // Made in one piece, time first, so that no part of it is read back
      // before it is whole.
      Take(MidiEvent{
          .micros = sink_.clock->At(at), .status = status, .data1 = data1, .data2 = data2, .port = port_});
    }
    Whole(at);
  }
  // A packet of a SysEx message: F0 starts one, F7 continues the one open.
  // A packet whose last byte is F7 closes the message.
  void SysExPacket(std::uint64_t at, std::uint8_t status, const std::uint8_t* body, std::size_t length) {
    if (status == 0xF0) {
      Close();
      MidiEvent e;
      e.status = 0xF0;
      if (sink_.song != nullptr) e.sysexOffset = static_cast<std::uint32_t>(sink_.song->sysex.size());
      Add(e, at);
      sysexOpen_ = true;
    }
    // An escape packet outside a SysEx message carries arbitrary bytes
    // (real-time messages and the like); the synth needs none of them.
    if (sysexOpen_) {
      bool closes = length > 0 && body[length - 1] == 0xF7;
      std::size_t n = closes ? length - 1 : length;
      sink_.sysexBytes += n;
      if (sink_.song != nullptr) sink_.song->sysex.insert(sink_.song->sysex.end(), body, body + n);
      if (closes) Close();
    }
    Whole(at);
  }
  // A meta event; true for the End of Track, after which the track holds
  // nothing more.
  bool Meta(std::uint64_t at, std::uint8_t type, const std::uint8_t* body, std::size_t length) {
    if (type == 0x51 && length == 3) {
      std::uint32_t tempo = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
      if (tempo > 0 && sink_.tempos != nullptr) sink_.tempos->push_back(TempoChange{at, tempo});
    } else if ((type == 0x01 || type == 0x02 || type == 0x03 || type == 0x05 || type == 0x06) &&
               sink_.song != nullptr && sink_.textBytes != nullptr) {
      KeepText(*sink_.song, *sink_.textBytes, SongText{sink_.clock->At(at), sink_.track, type, {}}, body,
               length);
    } else if (type == 0x21 && length == 1) {
      ChoosePort(body[0]);
    }
    Whole(at);
    return type == 0x2F;
  }
  // A port chosen by FF 21 or F5: B for 1, A for 0 and for any higher one.
  void ChoosePort(std::uint8_t number) {
    port_ = number == 1 ? 1 : 0;
    if (sink_.song != nullptr) sink_.song->highestPort = std::max<int>(sink_.song->highestPort, number);
  }
  // A whole event that leaves nothing in the song (a stray system message).
  void Whole(std::uint64_t at) {
    tick_ = at;
    ++result_.wholeEvents;
  }
  std::uint64_t Tick() const { return tick_; }
  // Ends the track where it stopped, `cut` saying why when it stopped early.
  TrackResult Finish(std::string cut = {}) {
    Close();
    result_.cut = std::move(cut);
    result_.endTick = tick_;
    return std::move(result_);
  }

 private:
  void Add(MidiEvent e, std::uint64_t at) {
    if (sink_.events == nullptr && sink_.pairing == nullptr) {
      ++sink_.eventCount;
      return;
    }
    e.port = port_;
    e.micros = sink_.clock->At(at);
    Take(e);
  }
  void Take(const MidiEvent& e) {
    if (port_ != 0) sink_.song->ports = 2;
    // Until an open SysEx message is whole its length is not known: it and
    // the events after it wait.
    if (sysexOpen_) {
      waiting_.push_back(e);
    } else if (e.status == 0xF0) {
      open_ = e;
    } else {
      Emit(e);
    }
  }
  void Emit(const MidiEvent& e) {
    if (sink_.pairing != nullptr)
      sink_.pairing->Put(e);
    else
      sink_.events->push_back(e);
  }
  void Close() {
    if (sysexOpen_ && (sink_.events != nullptr || sink_.pairing != nullptr)) {
      open_.sysexLength = static_cast<std::uint32_t>(
          std::min<std::size_t>(sink_.song->sysex.size() - open_.sysexOffset, kMaxSysExBytes));
      Emit(open_);
      for (const MidiEvent& e : waiting_) Emit(e);
      waiting_.clear();
    }
    sysexOpen_ = false;
  }

  TrackSink& sink_;
  TrackResult result_;
  std::uint64_t tick_ = 0;
  bool sysexOpen_ = false;
  MidiEvent open_;                  // the SysEx message still open
  std::vector<MidiEvent> waiting_;  // the events after it
  std::uint8_t port_ = 0;           // the track's port (FF 21, F5); above 1 played on port A
};

// Reads one MTrk chunk's body. Events are taken as they become whole, so
// where the track is cut or damaged the events before stay and are played.
// A SysEx message may be split over an F0 packet and F7 continuation packets;
// it is one event at the time of its first packet. One left open (no closing
// F7) ends where the next message starts or the track ends.
TrackResult ReadTrack(Reader r, TrackSink& sink) {
  TrackBuilder track(sink);
  std::uint8_t running = 0;
  try {
    while (!r.AtEnd()) {
      std::uint64_t at = track.Tick() + r.Vlq("a delta time");
      std::uint8_t status = r.Byte("an event");
      std::uint8_t first = 0;
      if (status < 0x80) {
        if (running == 0) throw TrackCut{"data byte without a status (no running status)"};
        first = status;
        status = running;
      } else if (status < 0xF0) {
        first = r.DataByte();
      }
      if (status < 0xF0) {
        std::uint8_t second = DataBytes(status) == 2 ? r.DataByte() : 0;
        track.Channel(at, status, first, second);
        running = status;
      } else if (status == 0xF0 || status == 0xF7) {
        std::uint32_t length = r.Vlq("a System Exclusive length");
        const std::uint8_t* body = r.Take(length, "a System Exclusive message");
        track.SysExPacket(at, status, body, length);
      } else if (status == 0xFF) {
        std::uint8_t type = r.Byte("a meta event");
        std::uint32_t length = r.Vlq("a meta event length");
        const std::uint8_t* body = r.Take(length, "a meta event");
        if (track.Meta(at, type, body, length)) break;  // bytes after the end are ignored
      } else if (status == 0xF5) {
        // A driver's port select: its data byte (a port below 16) is the
        // port for the events after it in this track. Taken for one only
        // when a one-byte delta time follows it; otherwise F5 is a stray
        // status without data, as elsewhere.
        if (r.Left() >= 2 && r.Peek(0) < 0x10 && r.Peek(1) < 0x80) track.ChoosePort(r.Byte("a port select"));
        track.Whole(at);
      } else {
        r.Take(static_cast<std::size_t>(StrayDataBytes(status)), "a system message");
        track.Whole(at);
      }
    }
  } catch (const TrackCut& cut) {
    return track.Finish(cut.why);
  }
  return track.Finish();
}

// Calls `read(body)` for the body of each MTrk chunk from `pos` on, in file
// order, whatever count the header announces; chunks of other kinds are
// skipped. A chunk whose length runs past the end holds what is there.
template <typename Read>
void ForEachTrack(std::span<const std::uint8_t> smf, std::size_t pos, Read read) {
  const std::uint8_t* data = smf.data();
  const std::size_t size = smf.size();
  while (pos + 8 <= size) {
    std::size_t length = Be32(data + pos + 4);
    std::size_t body = pos + 8;
    std::size_t present = std::min(length, size - body);
    if (Tag(data + pos, "MTrk")) read(Reader(data + body, present));
    if (length > size - body) break;
    pos = body + length;
  }
}

// Merges the tracks' lists in time order, ties in the order of the tracks,
// into the song through `pairing`. Each list's blocks are freed as
// the merge passes them, so that the tracks and the song are not held twice.
// Up to this many tracks are merged by looking at every track's head; more
// through a heap.
constexpr std::size_t kFewTracks = 32;

void MergeTracks(std::vector<EventList>& tracks, NotePairing& pairing) {
  struct Place {
    EventList::const_iterator it;
    EventList* list;
  };
  std::vector<Place> places;
  for (EventList& t : tracks)
    if (!t.empty()) places.push_back(Place{t.begin(), &t});
  auto step = [](Place& p) {
    const std::size_t block = p.it.Block();
    ++p.it;
    if (p.it.Index() < p.list->size() && p.it.Block() != block) p.list->ReleaseBlocksBefore(p.it.Block());
  };
  if (places.empty()) {
    return;
  } else if (places.size() == 1) {
    for (Place& p = places.front(); p.it.Index() < p.list->size(); step(p)) pairing.Put(*p.it);
  } else if (places.size() <= kFewTracks) {
    // Few tracks: each turn takes the earliest time of their heads and
    // gives, track by track in order, every event at that time. Tracks that
    // move together (a chord over all of them) cost one look at each head.
    constexpr std::int64_t kDone = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> heads(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) heads[i] = places[i].it.Micros();
    for (;;) {
      const std::int64_t now = *std::min_element(heads.begin(), heads.end());
      if (now == kDone) break;
      for (std::size_t i = 0; i < places.size(); ++i) {
        if (heads[i] != now) continue;
        Place& p = places[i];
        do {
          pairing.Put(*p.it);
          step(p);
        } while (p.it.Index() < p.list->size() && p.it.Micros() == now);
        heads[i] = p.it.Index() < p.list->size() ? p.it.Micros() : kDone;
      }
    }
  } else {
    // A heap of the tracks by their next event's time, then track order
    // (`places` is in track order). The track on top gives its events up
    // to where the next track's head would come first: a run, not one
    // event, for each turn of the heap.
    auto later = [&](std::size_t a, std::size_t b) {
      const std::int64_t ta = places[a].it.Micros(), tb = places[b].it.Micros();
      return ta != tb ? ta > tb : a > b;
    };
    std::vector<std::size_t> heap(places.size());
    for (std::size_t i = 0; i < heap.size(); ++i) heap[i] = i;
    std::make_heap(heap.begin(), heap.end(), later);
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const std::size_t top = heap.back();
      Place& p = places[top];
      if (heap.size() == 1) {
        for (; p.it.Index() < p.list->size(); step(p)) pairing.Put(*p.it);
        break;
      }
      // The next track's head, which the run may not pass (nor reach, when
      // that track comes first).
      const std::size_t next = heap.front();
      const std::int64_t bound = places[next].it.Micros();
      const bool tieGoesHere = top < next;
      do {
        pairing.Put(*p.it);
        step(p);
      } while (p.it.Index() < p.list->size() &&
               (p.it.Micros() < bound || (p.it.Micros() == bound && tieGoesHere)));
      if (p.it.Index() < p.list->size())
        std::push_heap(heap.begin(), heap.end(), later);
      else
        heap.pop_back();
    }
  }
  for (EventList& t : tracks) t.clear();
}

// Why a song has no track: the first track's reason.
struct TrackCount {
  std::string firstCut;
  // True for a track that held at least one whole event.
  bool Counts(const TrackResult& track) {
    if (track.wholeEvents > 0) return true;
    if (firstCut.empty()) firstCut = track.cut.empty() ? "empty track" : track.cut;
    return false;
  }
};

// Puts the timed events of a format 0 or 1 song's tracks, which share the
// tempo map `tempos` (sorted by tick), into the song, with room for
// `sysexBytes` of SysEx bodies. `each(read)` calls `read(track)` for each
// track in order, where `track(sink)` reads it into a TrackSink. `release`
// is called once every track has been read, before the merge.
// When `oneTrackOfEvents` (the other tracks hold none), that track's events
// are in time order already and go straight into the song.
template <typename EachTrack, typename Release>
void ReadTimedTracks(MidiSong& song, const Division& division, const std::vector<TempoChange>& tempos,
                     std::size_t sysexBytes, std::uint64_t endTick, bool oneTrackOfEvents,
                     const EventWatcher& watch, EachTrack each, Release release) {
  std::vector<EventList> lists;
  NotePairing pairing(song, watch);
  if (song.tracks > 0) {
    song.sysex.reserve(sysexBytes);
    std::size_t textBytes = 0;
    int index = 0;
    each([&](auto&& track) {
      Clock clock(division, tempos, 0);
      TrackSink sink{nullptr, &song, nullptr, nullptr, &clock};
      if (oneTrackOfEvents) {
        sink.pairing = &pairing;
      } else {
        lists.emplace_back();
        sink.events = &lists.back();
      }
      sink.track = index++;
      sink.textBytes = &textBytes;
      track(sink);
    });
    Clock clock(division, tempos, 0);
    song.lengthMicros = clock.At(endTick);
  }
  release();
  MergeTracks(lists, pairing);
}

void SortTempos(std::vector<TempoChange>& tempos) {
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
}

void CheckTracks(const MidiSong& song, const TrackCount& count) {
  if (song.tracks == 0)
    Damaged(count.firstCut.empty() ? "no tracks" : "no whole event in any track: " + count.firstCut);
}

// A track given as events: each goes to the builder as its bytes would.
class EventTrackReader final : public TrackEventSink {
 public:
  explicit EventTrackReader(TrackSink& sink) : track_(sink) {}
  void Channel(std::uint64_t tick, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
    if (!ended_) track_.Channel(At(tick), status, data1, data2);
  }
  void SysEx(std::uint64_t tick, std::span<const std::uint8_t> body) override {
    if (!ended_) track_.SysExPacket(At(tick), 0xF0, body.data(), body.size());
  }
  void Meta(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) override {
    if (!ended_) ended_ = track_.Meta(At(tick), type, data.data(), data.size());
  }
  TrackResult End(std::uint64_t tick) {
    if (!ended_) track_.Whole(At(tick));  // the End of Track
    return track_.Finish();
  }

 private:
  // Times never go back, as a file's delta times cannot.
  std::uint64_t At(std::uint64_t tick) const { return std::max(tick, track_.Tick()); }
  TrackBuilder track_;
  bool ended_ = false;
};

// What a track given as events needs of room and gives of tempo, counted
// without timing anything. (A note struck again while it sounds is not
// counted: room for its added note-off is made when the notes are paired.)
class EventTrackCounter final : public TrackEventSink {
 public:
  explicit EventTrackCounter(TrackSink& sink) : sink_(sink) {}
  void Channel(std::uint64_t tick, std::uint8_t, std::uint8_t, std::uint8_t) override {
    if (!ended_) Whole(tick);
  }
  void SysEx(std::uint64_t tick, std::span<const std::uint8_t> body) override {
    if (ended_) return;
    sink_.sysexBytes += !body.empty() && body.back() == 0xF7 ? body.size() - 1 : body.size();
    Whole(tick);
  }
  void Meta(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) override {
    if (ended_) return;
    Whole(tick);
    if (type == 0x51 && data.size() == 3) {
      std::uint32_t tempo = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
      if (tempo > 0) sink_.tempos->push_back(TempoChange{tick_, tempo});
    }
    ended_ = type == 0x2F;
  }
  // The track's end: its End of Track, or the tick it says.
  std::uint64_t End(std::uint64_t tick) {
    if (!ended_) Whole(tick);
    return tick_;
  }

 private:
  void Whole(std::uint64_t tick) { tick_ = std::max(tick, tick_); }
  TrackSink& sink_;
  std::uint64_t tick_ = 0;
  bool ended_ = false;
};

}  // namespace

namespace {

// Reads a file's bytes; `release` is called once they are no longer needed.
template <typename Release>
MidiSong Parse(std::span<const std::uint8_t> bytes, const EventWatcher& watch, Release release) {
  if (bytes.empty()) Damaged("the file is empty");
  if (bytes.size() > kMaxMidiFileBytes)
    throw MediaError(ErrorKind::kTooLarge, "MIDI file: " + std::to_string(bytes.size()) +
                                               " bytes, more than " + std::to_string(kMaxMidiFileBytes));
  std::span<const std::uint8_t> smf = FindSmf(bytes);
  const std::uint8_t* data = smf.data();
  const std::size_t size = smf.size();
  if (size < 14) Damaged("file ends inside the MThd header");
  std::uint32_t headerLength = Be32(data + 4);
  if (headerLength < 6) Damaged("MThd header shorter than 6 bytes");
  if (headerLength > size - 8) Damaged("file ends inside the MThd header");
  MidiSong song;
  song.format = Be16(data + 8);
  if (song.format > 2) Damaged("unknown format " + std::to_string(song.format));
  const Division division = ReadDivision(Be16(data + 12));
  const std::size_t firstChunk = 8 + std::size_t{headerLength};

  TrackCount count;
  if (song.format == 2) {
    // Each sequence plays after the one before, on its own tempo map.
    TrackSink counting{};
    ForEachTrack(smf, firstChunk, [&](Reader r) { ReadTrack(r, counting); });
    song.sysex.reserve(counting.sysexBytes);
    std::vector<EventList> lists;
    std::vector<TempoChange> tempos;
    std::size_t textBytes = 0;
    std::int64_t start = 0;
    int index = 0;
    ForEachTrack(smf, firstChunk, [&](Reader r) {
      tempos.clear();
      Clock clock(division, tempos, start);
      lists.emplace_back();
      TrackSink sink{&tempos, &song, &lists.back(), nullptr, &clock};
      sink.track = index++;
      sink.textBytes = &textBytes;
      TrackResult track = ReadTrack(r, sink);
      if (!count.Counts(track)) return;
      ++song.tracks;
      start = clock.At(track.endTick);
    });
    song.lengthMicros = start;
    release();
    NotePairing pairing(song, watch);
    MergeTracks(lists, pairing);
  } else if (std::size_t chunks = 0; ForEachTrack(smf, firstChunk, [&](Reader) { ++chunks; }), chunks == 1) {
    // One track: its tempo changes come in its own order, so it is timed
    // and paired into the song in one reading.
    std::vector<TempoChange> tempos;
    Clock clock(division, tempos, 0);
    NotePairing pairing(song, watch);
    std::size_t textBytes = 0;
    ForEachTrack(smf, firstChunk, [&](Reader r) {
      TrackSink sink{&tempos, &song, nullptr, &pairing, &clock};
      sink.textBytes = &textBytes;
      TrackResult track = ReadTrack(r, sink);
      if (!count.Counts(track)) return;
      song.tracks = 1;
      song.lengthMicros = clock.At(track.endTick);
    });
    release();
  } else {
    // All tracks share one tempo map, gathered by reading them once.
    std::vector<TempoChange> tempos;
    TrackSink counting{};
    counting.tempos = &tempos;
    std::uint64_t endTick = 0;
    int tracksOfEvents = 0;
    ForEachTrack(smf, firstChunk, [&](Reader r) {
      const std::size_t before = counting.eventCount;
      TrackResult track = ReadTrack(r, counting);
      if (counting.eventCount > before) ++tracksOfEvents;
      if (!count.Counts(track)) return;
      ++song.tracks;
      endTick = std::max(endTick, track.endTick);
    });
    SortTempos(tempos);
    ReadTimedTracks(
        song, division, tempos, counting.sysexBytes, endTick, tracksOfEvents <= 1, watch,
        [&](auto&& read) {
          ForEachTrack(smf, firstChunk,
                       [&](Reader r) { read([&](TrackSink& sink) { return ReadTrack(r, sink); }); });
        },
        release);
  }
  CheckTracks(song, count);
  return song;
}

}  // namespace

MidiSong ParseMidiFile(std::span<const std::uint8_t> bytes, const EventWatcher& watch) {
  return Parse(bytes, watch, [] {});
}

MidiSong ParseMidiFile(std::vector<std::uint8_t>&& bytes, const EventWatcher& watch) {
  std::vector<std::uint8_t> held = std::move(bytes);
  return Parse(held, watch, [&] { std::vector<std::uint8_t>().swap(held); });
}

MidiSong SongFromTracks(std::uint16_t division, std::size_t tracks, const TrackEvents& events,
                        const EventWatcher& watch) {
  MidiSong song;
  song.format = 1;
  const Division timing = ReadDivision(division);
  // Every track holds a whole event: its end.
  song.tracks = static_cast<int>(tracks);
  std::vector<TempoChange> tempos;
  TrackSink counted{};
  counted.tempos = &tempos;
  std::uint64_t endTick = 0;
  for (std::size_t i = 0; i < tracks; ++i) {
    EventTrackCounter counter(counted);
    endTick = std::max(endTick, counter.End(events(i, counter)));
  }
  SortTempos(tempos);
  ReadTimedTracks(
      song, timing, tempos, counted.sysexBytes, endTick, false, watch,
      [&](auto&& read) {
        for (std::size_t i = 0; i < tracks; ++i)
          read([&](TrackSink& sink) {
            EventTrackReader reader(sink);
            return reader.End(events(i, reader));
          });
      },
      [] {});
  CheckTracks(song, TrackCount{});
  return song;
}

namespace {

// Where the merge stands in one track held in memory: at the next event to
// be played (meta events are passed over, a port change taking effect), its
// time, the track's port and where its next SysEx body lies in the song's
// pool.
struct TickCursor {
  const TickEvent* at;
  const TickEvent* end;
  const std::uint8_t* pool;
  Clock clock;
  std::uint32_t sysexOffset;
  std::uint8_t port = 0;
  std::int64_t tick = -1;  // of the event timed last
  std::int64_t micros = 0;

  // False once the track holds nothing more to play.
  bool Settle() {
    for (; at != end; ++at) {
      if (at->status != 0xFF) {
        // The events of a chord, or a note's end and the next note's
        // start, share their tick: timed once.
        if (at->tick != tick) {
          tick = at->tick;
          micros = clock.At(static_cast<std::uint64_t>(tick));
        }
        return true;
      }
      if (at->data1 == 0x21 && at->length == 1) port = pool[at->offset] == 1 ? 1 : 0;
    }
    return false;
  }
  // Plays the event it is at into `song` through `pairing` and moves on.
  void Play(MidiSong& song, NotePairing& pairing) {
    const TickEvent& e = *at++;
    if (port != 0) song.ports = 2;
    if (e.status == 0xF0) {
      const std::uint32_t body = e.length - 1;  // the closing F7 is not kept
      pairing.Put(
          MidiEvent{.micros = micros,
                    .status = 0xF0,
                    .sysexOffset = sysexOffset,
                    .sysexLength = static_cast<std::uint32_t>(std::min<std::size_t>(body, kMaxSysExBytes)),
                    .port = port});
      sysexOffset += body;
    } else {
      pairing.Put(MidiEvent{.micros = micros,
                            .status = e.status,
                            .data1 = e.data1,
                            .data2 = DataBytes(e.status) == 2 ? e.data2 : std::uint8_t{0},
                            .port = port});
    }
  }
};

bool IsTextMeta(std::uint8_t type) {
  return type == 0x01 || type == 0x02 || type == 0x03 || type == 0x05 || type == 0x06;
}

}  // namespace

MidiSong SongFromTickTracks(std::uint16_t division, std::span<const TickTrackView> tracks,
                            const EventWatcher& watch) {
  MidiSong song;
  song.format = 1;
  const Division timing = ReadDivision(division);
  song.tracks = static_cast<int>(tracks.size());
  CheckTracks(song, TrackCount{});

  // One look at every event: the tempo map, the SysEx pool in track order,
  // the texts to keep, the highest port asked for and the end. A track the
  // direct merge would not read as its bytes are read (ticks out of order,
  // an End of Track before its last events, a SysEx message left open)
  // takes the way of any track given as events.
  std::vector<TempoChange> tempos;
  std::vector<std::uint32_t> sysexStarts(tracks.size());
  struct HeldText {
    std::size_t track;
    const TickEvent* event;
  };
  std::vector<HeldText> texts;
  std::uint64_t endTick = 0;
  bool direct = true;
  for (std::size_t k = 0; k < tracks.size() && direct; ++k) {
    const TickTrackView& track = tracks[k];
    sysexStarts[k] = static_cast<std::uint32_t>(song.sysex.size());
    std::int64_t last = 0;
    for (const TickEvent& e : track.events) {
      if (e.tick < last) direct = false;
      last = e.tick;
      if (e.status == 0xFF) {
        const std::uint8_t* data = track.pool.data() + e.offset;
        if (e.data1 == 0x51 && e.length == 3) {
          const std::uint32_t tempo =
              (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) | data[2];
          if (tempo > 0) tempos.push_back(TempoChange{static_cast<std::uint64_t>(e.tick), tempo});
        } else if (IsTextMeta(e.data1)) {
          texts.push_back(HeldText{k, &e});
        } else if (e.data1 == 0x21 && e.length == 1) {
          song.highestPort = std::max<int>(song.highestPort, data[0]);
        } else if (e.data1 == 0x2F) {
          direct = false;
        }
      } else if (e.status == 0xF0) {
        const std::uint8_t* body = track.pool.data() + e.offset;
        if (e.length == 0 || body[e.length - 1] != 0xF7) {
          direct = false;
          break;
        }
        song.sysex.insert(song.sysex.end(), body, body + e.length - 1);
      }
    }
    endTick = std::max(endTick, static_cast<std::uint64_t>(std::max(track.end, last)));
  }
  if (!direct) {
    return SongFromTracks(
        division, tracks.size(),
        [&](std::size_t index, TrackEventSink& sink) -> std::uint64_t {
          const TickTrackView& track = tracks[index];
          std::int64_t now = 0;
          for (const TickEvent& e : track.events) {
            now = e.tick;
            const auto tick = static_cast<std::uint64_t>(e.tick);
            const std::span<const std::uint8_t> data(track.pool.data() + e.offset, e.length);
            if (e.status == 0xFF)
              sink.Meta(tick, e.data1, data);
            else if (e.status == 0xF0)
              sink.SysEx(tick, data);
            else
              sink.Channel(tick, e.status, e.data1, DataBytes(e.status) == 2 ? e.data2 : 0);
          }
          return static_cast<std::uint64_t>(std::max(track.end, now));
        },
        watch);
  }
  SortTempos(tempos);
  song.lengthMicros = Clock(timing, tempos, 0).At(endTick);

  // The texts, track by track, each timed by its track's own clock.
  std::size_t textBytes = 0;
  for (std::size_t i = 0; i < texts.size();) {
    const std::size_t k = texts[i].track;
    Clock clock(timing, tempos, 0);
    for (; i < texts.size() && texts[i].track == k; ++i) {
      const TickEvent& e = *texts[i].event;
      KeepText(song, textBytes,
               SongText{clock.At(static_cast<std::uint64_t>(e.tick)), static_cast<int>(k), e.data1, {}},
               tracks[k].pool.data() + e.offset, e.length);
    }
  }

  // The merge, in time order and ties in track order: each turn takes the
  // earliest time of the tracks' heads and plays, track by track, every
  // event at that time.
  NotePairing pairing(song, watch);
  std::vector<TickCursor> cursors;
  cursors.reserve(tracks.size());
  constexpr std::int64_t kDone = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> heads(tracks.size());
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    const TickTrackView& track = tracks[k];
    cursors.push_back(TickCursor{track.events.data(), track.events.data() + track.events.size(),
                                 track.pool.data(), Clock(timing, tempos, 0), sysexStarts[k]});
    heads[k] = cursors[k].Settle() ? cursors[k].micros : kDone;
  }
  for (;;) {
    const std::int64_t now = *std::min_element(heads.begin(), heads.end());
    if (now == kDone) break;
    for (std::size_t k = 0; k < cursors.size(); ++k) {
      if (heads[k] != now) continue;
      TickCursor& c = cursors[k];
      bool more = false;
      do {
        c.Play(song, pairing);
        more = c.Settle();
      } while (more && c.micros == now);
      heads[k] = more ? c.micros : kDone;
    }
  }
  return song;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary | std::ios::ate);
  if (!in.is_open()) throw MediaError(ErrorKind::kFileMissing, "cannot open " + path);
  std::streamoff size = in.tellg();
  if (size < 0) throw MediaError(ErrorKind::kFileMissing, "cannot read " + path);
  if (static_cast<std::uint64_t>(size) > limit)
    throw MediaError(ErrorKind::kTooLarge,
                     path + ": " + std::to_string(size) + " bytes, more than " + std::to_string(limit));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.bad()) throw MediaError(ErrorKind::kFileMissing, "cannot read " + path);
  bytes.resize(static_cast<std::size_t>(in.gcount()));  // shorter when the file shrank meanwhile
  return bytes;
}

MidiSong LoadMidiFile(const std::string& path) {
  return ParseMidiFile(ReadWholeFile(path, kMaxMidiFileBytes));
}

}  // namespace media
