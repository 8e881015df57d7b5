#include "platform/media/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/media/MediaError.h"

namespace media {
namespace {

[[noreturn]] void Damaged(const std::string& why) {
  throw MediaError(ErrorKind::kDamaged, "MIDI file: " + why);
}

// A bounded cursor over one chunk's bytes.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  std::size_t Pos() const { return pos_; }
  std::size_t Left() const { return size_ - pos_; }
  std::uint8_t Byte(const char* what) {
    if (pos_ >= size_) Damaged(std::string("track ends inside ") + what);
    return data_[pos_++];
  }
  // A data byte of a channel message: bit 7 must be clear.
  std::uint8_t DataByte() {
    std::uint8_t b = Byte("a channel message");
    if (b & 0x80) Damaged("status byte where a data byte belongs");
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
    Damaged(std::string("variable-length number longer than four bytes in ") + what);
  }
  const std::uint8_t* Take(std::size_t n, const char* what) {
    if (n > Left()) Damaged(std::string("track ends inside ") + what);
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// An event in ticks, before the tempo map is applied.
struct TickEvent {
  std::uint64_t tick;
  int kind;  // 0 channel or SysEx event for the synth, 1 tempo change, 2 end of track
  std::uint32_t tempo;
  MidiEvent event;
};

// Number of data bytes that follow a channel status byte.
int DataBytes(std::uint8_t status) {
  std::uint8_t type = status & 0xF0;
  return (type == 0xC0 || type == 0xD0) ? 1 : 2;
}

// Parses one MTrk chunk's body into `out`, appending SysEx bodies to `pool`.
// A SysEx message may be split over an F0 packet and F7 continuation packets;
// it becomes one event at the time of its first packet once it is complete.
void ParseTrack(Reader r, std::vector<TickEvent>& out, std::vector<std::uint8_t>& pool) {
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  bool sysexOpen = false;
  TickEvent pending{};
  while (!r.AtEnd()) {
    tick += r.Vlq("a delta time");
    std::uint8_t status = r.Byte("an event");
    if (status < 0x80) {
      if (running == 0) Damaged("data byte without a status (no running status)");
      std::uint8_t first = status;
      status = running;
      TickEvent e{tick, 0, 0, {}};
      e.event.status = status;
      e.event.data1 = first;
      if (DataBytes(status) == 2) e.event.data2 = r.DataByte();
      out.push_back(e);
      continue;
    }
    if (status < 0xF0) {
      running = status;
      TickEvent e{tick, 0, 0, {}};
      e.event.status = status;
      e.event.data1 = r.DataByte();
      if (DataBytes(status) == 2) e.event.data2 = r.DataByte();
      out.push_back(e);
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      std::uint32_t length = r.Vlq("a System Exclusive length");
      const std::uint8_t* body = r.Take(length, "a System Exclusive message");
      if (status == 0xF0) {
        if (sysexOpen) Damaged("System Exclusive message started inside another");
        pending = TickEvent{tick, 0, 0, {}};
        pending.event.status = 0xF0;
        pending.event.sysexOffset = static_cast<std::uint32_t>(pool.size());
        sysexOpen = true;
      } else if (!sysexOpen) {
        // An escape packet outside a SysEx message carries arbitrary bytes
        // (real-time messages and the like); the synth needs none of them.
        continue;
      }
      bool closes = length > 0 && body[length - 1] == 0xF7;
      pool.insert(pool.end(), body, body + (closes ? length - 1 : length));
      if (closes) {
        pending.event.sysexLength = static_cast<std::uint32_t>(pool.size()) - pending.event.sysexOffset;
        out.push_back(pending);
        sysexOpen = false;
      }
      continue;
    }
    if (status == 0xFF) {
      std::uint8_t type = r.Byte("a meta event");
      std::uint32_t length = r.Vlq("a meta event length");
      const std::uint8_t* body = r.Take(length, "a meta event");
      if (type == 0x51) {
        if (length != 3) Damaged("tempo event whose length is not 3");
        std::uint32_t tempo = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
        if (tempo == 0) Damaged("tempo of zero microseconds per quarter note");
        out.push_back(TickEvent{tick, 1, tempo, {}});
      } else if (type == 0x2F) {
        break;  // the end of the track; bytes after it are ignored
      }
      continue;
    }
    Damaged("system message 0x" + [status] {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", status);
      return std::string(buf);
    }() + " is not allowed in a file");
  }
  if (sysexOpen) Damaged("System Exclusive message never closed");
  // A track that simply stops without its end-of-track event still has its
  // end at the time of its last event.
  out.push_back(TickEvent{tick, 2, 0, {}});
}

}  // namespace

MidiSong ParseMidiFile(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  if (size == 0) Damaged("the file is empty");
  if (size < 14 || std::string(reinterpret_cast<const char*>(data), 4) != "MThd") Damaged("no MThd header");
  std::uint32_t headerLength = Be32(data + 4);
  if (headerLength < 6) Damaged("MThd header shorter than 6 bytes");
  if (headerLength > size - 8) Damaged("file ends inside the MThd header");
  MidiSong song;
  song.format = Be16(data + 8);
  song.tracks = Be16(data + 10);
  std::uint16_t division = Be16(data + 12);
  if (song.format == 2) throw MediaError(ErrorKind::kUnsupported, "MIDI file: format 2 is not played");
  if (song.format > 2) Damaged("unknown format " + std::to_string(song.format));
  if (song.tracks == 0) Damaged("no tracks");
  if (song.format == 0 && song.tracks != 1) Damaged("format 0 with more than one track");

  // Ticks per quarter note, or for SMPTE time a fixed tick length.
  bool smpte = division & 0x8000;
  double microsPerSmpteTick = 0;
  if (smpte) {
    int fps = -static_cast<std::int8_t>(division >> 8);
    int perFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
      Damaged("invalid SMPTE time division");
    double rate = fps == 29 ? 29.97 : fps;
    microsPerSmpteTick = 1e6 / (rate * perFrame);
  } else if (division == 0) {
    Damaged("time division of zero ticks per quarter note");
  }

  std::vector<TickEvent> events;
  std::size_t pos = 8 + headerLength;
  int found = 0;
  while (found < song.tracks) {
    if (size - pos < 8) Damaged("file ends before track " + std::to_string(found + 1));
    std::uint32_t length = Be32(data + pos + 4);
    bool isTrack = std::string(reinterpret_cast<const char*>(data + pos), 4) == "MTrk";
    pos += 8;
    if (length > size - pos) Damaged("file ends inside a chunk");
    if (isTrack) {
      ParseTrack(Reader(data + pos, length), events, song.sysex);
      ++found;
    }
    pos += length;
  }

  // Ties keep the order of tracks and of events within a track.
  std::stable_sort(events.begin(), events.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });

  // Walks the merged list through the tempo map (120 beats per minute until
  // the first tempo event).
  std::uint64_t segmentTick = 0;
  double segmentMicros = 0;
  std::uint32_t tempo = 500000;
  auto timeOf = [&](std::uint64_t tick) {
    double t = smpte ? tick * microsPerSmpteTick
                     : segmentMicros + static_cast<double>(tick - segmentTick) * tempo / division;
    if (t > static_cast<double>(kMaxSongMicros)) Damaged("piece longer than 24 hours");
    return static_cast<std::int64_t>(t);
  };
  song.events.reserve(events.size());
  for (const TickEvent& e : events) {
    std::int64_t micros = timeOf(e.tick);
    song.lengthMicros = std::max(song.lengthMicros, micros);
    if (e.kind == 1) {
      segmentMicros = static_cast<double>(timeOf(e.tick));
      segmentTick = e.tick;
      tempo = e.tempo;
    } else if (e.kind == 0) {
      song.events.push_back(e.event);
      song.events.back().micros = micros;
    }
  }
  return song;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) throw MediaError(ErrorKind::kFileMissing, "cannot open " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw MediaError(ErrorKind::kFileMissing, "cannot read " + path);
  return bytes;
}

MidiSong LoadMidiFile(const std::string& path) { return ParseMidiFile(ReadWholeFile(path)); }

}  // namespace media
