// Small MIDI files with the faults that real files show, one fault per file,
// each holding the same short scale (C D E F G, quarter notes at 480 ticks per
// quarter and 120 beats per minute, so a note lasts 500000 microseconds).
// Every recipe sits here with the notes the reader must give for it; the
// reader test reads them, and make_midi_seeds writes the same bytes into
// tests/fuzz/midifile/ as the fuzzer's seeds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/media/SmfWriter.h"

namespace media::fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void Be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
inline void Le32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk: four letters, a big-endian length (the body's own unless given), the body.
inline Bytes Chunk(const char* tag, const Bytes& body, std::int64_t length = -1) {
  Bytes out(tag, tag + 4);
  Be32(out, static_cast<std::uint32_t>(length < 0 ? static_cast<std::int64_t>(body.size()) : length));
  Append(out, body);
  return out;
}
inline Bytes Header(int format, int tracks, std::uint16_t division = 480) {
  return Chunk("MThd", {0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks),
                        static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}
inline Bytes Track(const SmfTrack& t) { return Chunk("MTrk", t.Bytes()); }

inline constexpr std::initializer_list<std::uint8_t> kScale = {60, 62, 64, 65, 67};

// Plays `keys` one quarter note each on channel 1, the first `delay` ticks
// after the track's last event. Note-offs are 80 messages, or with
// `zeroVelocity` note-ons of velocity 0 under running status.
inline SmfTrack& Notes(SmfTrack& t, std::initializer_list<std::uint8_t> keys, std::uint32_t delay = 0,
                       bool zeroVelocity = false) {
  for (std::uint8_t key : keys) {
    if (zeroVelocity)
      t.Event(delay, {0x90, key, 100}).Event(480, {key, 0});
    else
      t.Event(delay, {0x90, key, 100}).Event(480, {0x80, key, 64});
    delay = 0;
  }
  return t;
}

// What the reader gives for `keys` played one after another from `start`,
// each `quarter` microseconds long: "+60@0 -60@500000 +62@500000 ...".
inline std::string Heard(std::initializer_list<std::uint8_t> keys, std::int64_t start = 0,
                         std::int64_t quarter = 500000) {
  std::string out;
  for (std::uint8_t key : keys) {
    out += (out.empty() ? "+" : " +") + std::to_string(key) + "@" + std::to_string(start);
    start += quarter;
    out += " -" + std::to_string(key) + "@" + std::to_string(start);
  }
  return out;
}

struct Playable {
  std::string name;
  Bytes bytes;
  std::string heard;          // the notes, in order, with their times
  std::int64_t lengthMicros;  // the end of the piece
};

// The scale alone, as a well-formed format 0 file.
inline Bytes ScaleFile() {
  SmfTrack t;
  Bytes f = Header(0, 1);
  Append(f, Track(Notes(t, kScale).End()));
  return f;
}

inline std::vector<Playable> PlayableFixtures() {
  std::vector<Playable> rows;
  const std::string scale = Heard(kScale);
  {  // Format 0 that announces and holds two tracks: C D E, then F G.
    SmfTrack a, b;
    Bytes f = Header(0, 2);
    Append(f, Track(Notes(a, {60, 62, 64}).End()));
    Append(f, Track(Notes(b, {65, 67}, 1440).End()));
    rows.push_back({"format0_two_tracks", f, scale, 2500000});
  }
  {  // Format 2: C D at 120 bpm, E F with their own 60 bpm, G back at the
     // default 120 bpm; each sequence starts where the one before ended.
    SmfTrack a, b, c;
    Bytes f = Header(2, 3);
    Append(f, Track(Notes(a, {60, 62}).End()));
    Append(f, Track(Notes(b.Tempo(0, 1000000), {64, 65}).End()));
    Append(f, Track(Notes(c, {67}).End()));
    rows.push_back({"format2_three_sequences", f,
                    Heard({60, 62}) + " " + Heard({64, 65}, 1000000, 1000000) + " " + Heard({67}, 3000000),
                    3500000});
  }
  {  // The header announces three tracks; two are there.
    SmfTrack conductor, notes;
    Bytes f = Header(1, 3);
    Append(f, Track(conductor.Tempo(0, 500000).End()));
    Append(f, Track(Notes(notes, kScale).End()));
    rows.push_back({"fewer_tracks_than_announced", f, scale, 2500000});
  }
  {  // The header announces one track; two are there.
    SmfTrack a, b;
    Bytes f = Header(1, 1);
    Append(f, Track(Notes(a, {60, 62, 64}).End()));
    Append(f, Track(Notes(b, {65, 67}, 1440).End()));
    rows.push_back({"more_tracks_than_announced", f, scale, 2500000});
  }
  {  // Chunks of other kinds before, between and after the tracks.
    SmfTrack a, b;
    Bytes f = Header(1, 2);
    Append(f, Chunk("XFIH", {0x00, 0x00, 0x00, 0x01, 0x01, 0x00}));
    Append(f, Track(Notes(a, {60, 62, 64}).End()));
    Append(f, Chunk("junk", {0x90, 0x3C, 0x7F}));
    Append(f, Track(Notes(b, {65, 67}, 1440).End()));
    Append(f, Chunk("XFKM", {0x4D, 0x54, 0x72, 0x6B}));
    rows.push_back({"foreign_chunks", f, scale, 2500000});
  }
  {  // The track's length runs far past the end of the file.
    SmfTrack t;
    Bytes f = Header(0, 1);
    Append(f, Chunk("MTrk", Notes(t, kScale).End().Bytes(), 0x00FFFFFF));
    rows.push_back({"track_length_past_end", f, scale, 2500000});
  }
  {  // The file lacks its last five bytes: the End of Track and the last
     // byte of G's note-off. G sounds from its note-on to the end.
    Bytes f = ScaleFile();
    f.resize(f.size() - 5);
    rows.push_back({"file_cut_inside_last_event", f, scale.substr(0, scale.rfind(" -67")), 2000000});
  }
  {  // No End of Track: the track ends with its last note-off.
    SmfTrack t;
    Bytes f = Header(0, 1);
    Append(f, Track(Notes(t, kScale)));
    rows.push_back({"no_end_of_track", f, scale, 2500000});
  }
  {  // Status bytes that have no place in a file, two before every event of
     // a scale under running status: each must be skipped with its data
     // bytes (F1 and F3 one, F2 two, the others none), the running status
     // staying in force.
    const std::vector<Bytes> strays = {{0xF1, 0x05}, {0xF2, 0x10, 0x20},
                                       {0xF3, 0x01}, {0xF4},
                                       {0xF5},       {0xF6},
                                       {0xF8},       {0xF9},
                                       {0xFA},       {0xFB},
                                       {0xFC},       {0xFD},
                                       {0xFE}};
    Bytes body = {0x00, 0x90, 60, 100};
    std::size_t next = 0;
    bool on = true;
    for (auto key = kScale.begin(); key != kScale.end();) {
      for (int i = 0; i < 2; ++i) {
        body.push_back(0x00);
        Append(body, strays[next++ % strays.size()]);
      }
      // After a note-on its note-off (velocity 0), after a note-off the next note-on.
      if (on) {
        Append(body, {0x83, 0x60, *key, 0});
        ++key;
      } else {
        Append(body, {0x00, *key, 100});
      }
      on = !on;
    }
    Append(body, {0x00, 0xFF, 0x2F, 0x00});
    Bytes f = Header(0, 1);
    Append(f, Chunk("MTrk", body));
    rows.push_back({"stray_system_messages", f, scale, 2500000});
  }
  {  // Running status carried over a text meta event and a SysEx message.
    Bytes body = {0x00, 0x90, 60, 100};
    bool meta = true;
    bool on = true;
    for (auto key = kScale.begin(); key != kScale.end();) {
      if (meta)
        Append(body, {0x00, 0xFF, 0x01, 0x04, 'n', 'o', 't', 'e'});
      else
        Append(body, {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
      meta = !meta;
      if (on) {
        Append(body, {0x83, 0x60, *key, 0});
        ++key;
      } else {
        Append(body, {0x00, *key, 100});
      }
      on = !on;
    }
    Append(body, {0x00, 0xFF, 0x2F, 0x00});
    Bytes f = Header(0, 1);
    Append(f, Chunk("MTrk", body));
    rows.push_back({"running_status_over_meta_and_sysex", f, scale, 2500000});
  }
  {  // RIFF "RMID": an odd-sized chunk (and its pad byte) before the "data"
     // chunk that holds the file, an INFO list after it.
    Bytes smf = ScaleFile();
    Bytes riff;
    Append(riff, {'R', 'M', 'I', 'D', 'D', 'I', 'S', 'P'});
    Le32(riff, 5);
    Append(riff, {1, 0, 0, 0, 'x', 0});
    Append(riff, {'d', 'a', 't', 'a'});
    Le32(riff, static_cast<std::uint32_t>(smf.size()));
    Append(riff, smf);
    Append(riff, {'L', 'I', 'S', 'T'});
    Le32(riff, 4);
    Append(riff, {'I', 'N', 'F', 'O'});
    Bytes f = {'R', 'I', 'F', 'F'};
    Le32(f, static_cast<std::uint32_t>(riff.size()));
    Append(f, riff);
    rows.push_back({"rmid_wrapper", f, scale, 2500000});
  }
  {  // A 128-byte MacBinary header in front: name, file type "Midi", the
     // data fork's length; the fork padded to 128 bytes.
    Bytes smf = ScaleFile();
    Bytes f(128, 0);
    const std::string name = "SCALE.MID";
    f[1] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), f.begin() + 2);
    std::copy_n("Midi", 4, f.begin() + 65);
    for (int i = 0; i < 4; ++i) f[83 + i] = static_cast<std::uint8_t>(smf.size() >> (24 - 8 * i));
    Append(f, smf);
    f.resize((f.size() + 127) / 128 * 128, 0);
    rows.push_back({"macbinary_header", f, scale, 2500000});
  }
  {  // The last place a foreign header may end: the MThd starts at byte 4095.
    Bytes f(4095, 'x');
    Append(f, ScaleFile());
    rows.push_back({"foreign_header_of_4095_bytes", f, scale, 2500000});
  }
  {  // A track damaged after E (a status byte where a velocity belongs):
     // what came before plays, the rest of the track is lost.
    SmfTrack t;
    Notes(t, {60, 62, 64}).Event(0, {0x90, 65, 0x90});
    Bytes f = Header(0, 1);
    Append(f, Track(Notes(t, {65, 67}).End()));
    rows.push_back({"track_damaged_midway", f, Heard({60, 62, 64}), 1500000});
  }
  {  // A second track without one whole event beside a good one.
    SmfTrack t;
    Bytes f = Header(1, 2);
    Append(f, Track(Notes(t, kScale).End()));
    Append(f, Chunk("MTrk", {0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}));
    rows.push_back({"unreadable_second_track", f, scale, 2500000});
  }
  {  // Note-offs written as note-ons of velocity 0.
    SmfTrack t;
    Bytes f = Header(0, 1);
    Append(f, Track(Notes(t, kScale, 0, true).End()));
    rows.push_back({"velocity_zero_note_off", f, scale, 2500000});
  }
  {  // Note-offs for keys that are not sounding: one never struck, C's
     // note-off twice, and C's on another channel.
    SmfTrack t;
    t.Event(0, {0x80, 59, 64});
    t.Event(0, {0x90, 60, 100}).Event(480, {0x80, 60, 64}).Event(0, {0x80, 60, 64}).Event(0, {0x81, 60, 64});
    Bytes f = Header(0, 1);
    Append(f, Track(Notes(t, {62, 64, 65, 67}).End()));
    rows.push_back({"note_off_without_note_on", f, scale, 2500000});
  }
  {  // C struck again while it sounds, its two note-offs following: the
     // second strike ends the first note, the first note-off the second one.
    SmfTrack t;
    t.Event(0, {0x90, 60, 100}).Event(240, {0x90, 60, 90}).Event(240, {0x80, 60, 64});
    t.Event(0, {0x90, 62, 100}).Event(240, {0x80, 60, 64}).Event(240, {0x80, 62, 64});
    Bytes f = Header(0, 1);
    Append(f, Track(Notes(t, {64, 65, 67}).End()));
    rows.push_back(
        {"overlapping_notes_of_one_key", f,
         "+60@0 -60@250000 +60@250000 -60@500000 +62@500000 -62@1000000 " + Heard({64, 65, 67}, 1000000),
         2500000});
  }
  return rows;
}

struct Refused {
  std::string name;
  Bytes bytes;
  std::string reason;  // part of the error's detail
};

inline std::vector<Refused> RefusedFixtures() {
  std::vector<Refused> rows;
  const std::string text = "This is not a MIDI file.\r\n";
  rows.push_back({"empty", {}, "empty"});
  rows.push_back({"text", Bytes(text.begin(), text.end()), "no MThd"});
  {
    Bytes f = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
               ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58,
               1,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    rows.push_back({"wave_file", f, "no MThd"});
  }
  {  // RMID without a data chunk.
    Bytes f = {'R', 'I', 'F', 'F', 16, 0, 0, 0, 'R', 'M', 'I', 'D',
               'L', 'I', 'S', 'T', 4,  0, 0, 0, 'I', 'N', 'F', 'O'};
    rows.push_back({"rmid_without_data", f, "no MThd"});
  }
  {  // A foreign header too long: the MThd starts at byte 4096.
    Bytes f(4096, 'x');
    Append(f, ScaleFile());
    rows.push_back({"foreign_header_of_4096_bytes", f, "no MThd"});
  }
  {
    Bytes f = ScaleFile();
    f[12] = f[13] = 0;
    rows.push_back({"division_zero", f, "division"});
  }
  rows.push_back({"header_only", Header(0, 1), "no tracks"});
  {
    Bytes f = Header(0, 1);
    Append(f, Chunk("MTrk", {}));
    rows.push_back({"empty_track", f, "empty track"});
  }
  {
    Bytes f = Header(0, 1);
    Append(f, Chunk("MTrk", {0x00, 0x90, 60}));
    rows.push_back({"track_cut_inside_its_first_event", f, "channel message"});
  }
  {
    Bytes f = Header(0, 1);
    Append(f, Chunk("MTrk", {0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}));
    rows.push_back({"track_starting_without_status", f, "running status"});
  }
  return rows;
}

}  // namespace media::fixtures
