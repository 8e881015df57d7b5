// A tolerant, bounded reader of standard MIDI files (formats 0, 1 and 2). It
// turns a file into one list of timed events, merged over all tracks and
// converted through the tempo map into microseconds from the start of the
// piece. It plays what real files hold: every MTrk chunk present whatever the
// header announces, format 2 sequences one after another, tracks cut short or
// without their End of Track, stray system messages, a RIFF "RMID" wrapper or
// a foreign header in front of the MThd. A file with no MThd header, a time
// division of zero or no whole event in any track it refuses with a
// MediaError (kDamaged) that says why; it never reads outside the bytes it
// was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/media/EventList.h"
#include "platform/media/MidiEvent.h"

namespace media {

// A text meta event as the file holds it: FF 01 (text), 02 (copyright),
// 03 (track name), 05 (lyric) or 06 (marker), its bytes not yet decoded.
struct SongText {
  std::int64_t micros = 0;
  int track = 0;  // the MTrk chunk (0-based, in file order) that held it
  std::uint8_t type = 0;
  std::string bytes;
};

// The most text the reader keeps of a song, so that a hostile file costs
// little memory: texts past the count or the total are dropped, a longer
// text is cut.
inline constexpr std::size_t kMaxSongTexts = 8192;
inline constexpr std::size_t kMaxSongTextBytes = 1u << 20;
inline constexpr std::size_t kMaxTextBytes = 64u << 10;

struct MidiSong {
  int format = 0;
  int tracks = 0;  // tracks that held at least one whole event
  // Ordered by time; ties keep track order. Each key's notes alternate
  // between note-on and note-off (a note-on of velocity 0 is a note-off).
  EventList events;
  std::vector<std::uint8_t> sysex;  // bodies of the System Exclusive events
  std::int64_t lengthMicros = 0;    // time of the piece's last event
  // The text meta events, in file order of tracks and by time within each.
  std::vector<SongText> texts;
  bool recomposer = false;  // converted from a Recomposer song
  // The ports the events use: 2 when some go to port B.
  int ports = 1;
  // The highest port number a track asked for (FF 21, F5); those above 1
  // were played on port A.
  int highestPort = 0;
};

// Longest piece accepted; anything longer is taken for a damaged file.
inline constexpr std::int64_t kMaxSongMicros = 24LL * 3600 * 1000000;
// Largest MIDI file played (32 MiB); a larger one is refused with kTooLarge
// before it is read.
inline constexpr std::size_t kMaxMidiFileBytes = 32u << 20;

// Shown each event as it joins the song being read, in order (its index is
// the song's event count before it): for what is made of the events in the
// same pass.
using EventWatcher = std::function<void(const MidiSong& song, const MidiEvent& e)>;

// Raises kTooLarge for more than kMaxMidiFileBytes.
MidiSong ParseMidiFile(std::span<const std::uint8_t> bytes, const EventWatcher& watch = {});
// The same, freeing the file's bytes as soon as its tracks have been read,
// so that a large piece and its file are not held together while its
// tracks are merged.
MidiSong ParseMidiFile(std::vector<std::uint8_t>&& bytes, const EventWatcher& watch = {});
// Where the events of one track go when a song is made from events instead
// of a file's bytes (what a converter makes), each as its bytes in a file
// would be read: the same song, without writing and reading the file.
class TrackEventSink {
 public:
  // A channel message: status 0x80 to 0xEF, data bytes below 0x80.
  virtual void Channel(std::uint64_t tick, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
  // A System Exclusive message: `body` is what follows F0, the closing F7
  // included.
  virtual void SysEx(std::uint64_t tick, std::span<const std::uint8_t> body) = 0;
  // A meta event FF `type` carrying `data`.
  virtual void Meta(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) = 0;

 protected:
  ~TrackEventSink() = default;
};

// Gives track `track`'s events to `sink` in the order of their ticks and
// returns the tick of the track's end.
using TrackEvents = std::function<std::uint64_t(std::size_t track, TrackEventSink& sink)>;

// The song ParseMidiFile makes of a format 1 file of `tracks` tracks with
// time division `division` whose tracks hold `events`' events.
MidiSong SongFromTracks(std::uint16_t division, std::size_t tracks, const TrackEvents& events,
                        const EventWatcher& watch = {});

// One event of a track held in memory and timed in ticks. A channel message
// keeps its status and data bytes; a System Exclusive message (status F0)
// and a meta event (status FF, type in data1) keep their bytes in the
// track's pool: for F0 everything after the F0 including the closing F7,
// for FF the event's data. Sixteen bytes: a converter holds many.
struct TickEvent {
  std::int32_t tick = 0;  // from 0 on
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};
static_assert(sizeof(TickEvent) == 16);

// A track of such events in the order of their ticks (ties in the order
// they are to be played) and the tick of its end.
struct TickTrackView {
  std::span<const TickEvent> events;
  std::span<const std::uint8_t> pool;
  std::int64_t end = 0;
};

// The same song as SongFromTracks over these tracks, merged straight from
// them: no list of each track's events is made.
MidiSong SongFromTickTracks(std::uint16_t division, std::span<const TickTrackView> tracks,
                            const EventWatcher& watch = {});

// Reads the whole file, then parses it. A missing file raises kFileMissing,
// one larger than kMaxMidiFileBytes kTooLarge without being read.
MidiSong LoadMidiFile(const std::string& path);

// Reads a whole file into memory; kFileMissing when it cannot be read,
// kTooLarge (before reading) when it holds more than `limit` bytes.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, std::size_t limit = SIZE_MAX);

}  // namespace media
